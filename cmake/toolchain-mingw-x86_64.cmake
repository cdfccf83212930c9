# Cross-building the module for Windows (x86_64) with Debian's mingw-w64
# (packages g++-mingw-w64-x86-64-win32 and binutils-mingw-w64).
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(DISPLAY_MINGW_TRIPLE x86_64-w64-mingw32)
# The win32 thread model: nothing to ship beside the DLL.
set(CMAKE_C_COMPILER ${DISPLAY_MINGW_TRIPLE}-gcc-win32)
set(CMAKE_CXX_COMPILER ${DISPLAY_MINGW_TRIPLE}-g++-win32)
set(CMAKE_RC_COMPILER ${DISPLAY_MINGW_TRIPLE}-windres)
set(CMAKE_DLLTOOL ${DISPLAY_MINGW_TRIPLE}-dlltool)
set(CMAKE_FIND_ROOT_PATH /usr/${DISPLAY_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
