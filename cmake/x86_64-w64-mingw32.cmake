# Cross-building a native Windows console program with Debian's mingw-w64
# (its posix thread model, for std::thread), linked statically so that
# mnk.exe needs no DLL beside it. The tests run under wine
# (CMAKE_CROSSCOMPILING_EMULATOR) in a prefix of the build tree's own, so
# that every run starts from a clean one and never touches the user's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MNK_CROSS_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MNK_CROSS_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MNK_CROSS_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MNK_CROSS_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MNK_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# wine chooses its 64-bit loader for a PE32+ file by itself; env puts the
# prefix and the quiet log in place for every test it starts.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix
    wine)
