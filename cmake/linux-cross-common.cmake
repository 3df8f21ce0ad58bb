# What both Linux cross toolchains share: Debian's cross compilers, and the
# tests run under qemu-user. Included by linux-arm64.cmake and
# linux-armhf.cmake after they set PK2_CROSS_TRIPLET, PK2_QEMU and
# PK2_DEBIAN_ARCH.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${PK2_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PK2_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${PK2_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# ctest runs the test programs under qemu-user, which finds the target's
# loader and C library in Debian's cross folder; the static qemu, so that a
# preload given to the program is not offered to qemu itself.
set(CMAKE_CROSSCOMPILING_EMULATOR ${PK2_QEMU} -L /usr/${PK2_CROSS_TRIPLET})

# The .deb's architecture, which dpkg on this machine would give as its own.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${PK2_DEBIAN_ARCH})
