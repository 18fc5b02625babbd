# Cross-building for riscv64 with Debian's g++-riscv64-linux-gnu, tests under qemu-user.
set(MNK_CROSS_PROCESSOR riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
