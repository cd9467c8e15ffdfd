# SPDX-License-Identifier: MIT
# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (the posix
# thread model: g++-mingw-w64-i686-posix). A 32-bit program runs on 32-bit
# Windows and, under WOW64, on 64-bit Windows.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(WUX_MINGW_PREFIX i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake")
