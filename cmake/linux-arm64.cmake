# Toolchain for the console program on 64-bit ARM Linux (a Raspberry Pi with
# a 64-bit system, for one). Used by the preset linux-arm64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PK2_CROSS_TRIPLET aarch64-linux-gnu)
set(PK2_QEMU qemu-aarch64-static)
set(PK2_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
