# Toolchain for the 64-bit Windows programs, cross-built with MinGW-w64.
# Used by the preset win64.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PK2_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
