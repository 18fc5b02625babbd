# Cross-building for aarch64 with Debian's g++-aarch64-linux-gnu, tests under qemu-user.
set(MNK_CROSS_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
