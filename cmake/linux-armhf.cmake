# Toolchain for the console program on 32-bit ARM Linux with hardware floating
# point (Raspberry Pi OS in 32 bits). Used by the preset linux-armhf.
set(CMAKE_SYSTEM_PROCESSOR arm)
set(PK2_CROSS_TRIPLET arm-linux-gnueabihf)
set(PK2_QEMU qemu-arm-static)
set(PK2_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross-common.cmake)
