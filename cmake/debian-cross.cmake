# Cross-building with Debian's g++-PROCESSOR-linux-gnu, for the processor
# the toolchain file names (MNK_CROSS_PROCESSOR); the tests run under
# qemu-user (CMAKE_CROSSCOMPILING_EMULATOR), the end-to-end suites through
# a wrapper that starts the binary in it (tests/CMakeLists.txt).
set(MNK_CROSS_TRIPLE ${MNK_CROSS_PROCESSOR}-linux-gnu)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${MNK_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${MNK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${MNK_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${MNK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
# Data files the tests look for (the locale sources) are the host's.
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${MNK_CROSS_PROCESSOR} -L /usr/${MNK_CROSS_TRIPLE})
