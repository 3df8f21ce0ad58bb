# What both MinGW-w64 toolchains share: static programs that run under Wine.
# Included by mingw-w64-x86_64.cmake and mingw-w64-i686.cmake after they set PK2_MINGW_TRIPLET.
set(CMAKE_SYSTEM_NAME Windows)

# The -posix thread model: the -win32 one has no std::mutex, which GoogleTest needs.
set(CMAKE_C_COMPILER ${PK2_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PK2_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PK2_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PK2_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Static runtime: the programs need no MinGW DLLs beside them. No link time
# stamp in the PE header, so the same source links to the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# ctest runs the cross-built test programs through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
