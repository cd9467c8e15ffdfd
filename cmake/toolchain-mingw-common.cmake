# SPDX-License-Identifier: MIT
# What both Windows toolchains share: Debian's mingw-w64 compilers of the
# posix thread model for WUX_MINGW_PREFIX, and its sysroot only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${WUX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${WUX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${WUX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${WUX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
