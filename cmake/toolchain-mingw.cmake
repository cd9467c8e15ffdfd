# SPDX-License-Identifier: MIT
# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix
# thread model: g++-mingw-w64-x86-64-posix).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(WUX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${WUX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WUX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WUX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WUX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
