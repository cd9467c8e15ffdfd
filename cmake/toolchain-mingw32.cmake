# SPDX-License-Identifier: MIT
# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (the posix
# thread model: g++-mingw-w64-i686-posix). A 32-bit program runs on 32-bit
# Windows and, under WOW64, on 64-bit Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(WUX_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${WUX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WUX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WUX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WUX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
