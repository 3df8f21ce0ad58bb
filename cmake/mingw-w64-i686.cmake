# Toolchain for the 32-bit Windows programs, cross-built with MinGW-w64.
# Used by the preset win32.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PK2_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
