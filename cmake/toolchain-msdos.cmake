# SPDX-License-Identifier: MIT
# MS-DOS .COM build with the machine's own g++ and binutils: no C library and
# no operating-system start files. The flags that make 16-bit real-mode code
# (-m16, so the program needs a 386 or later) and the link rule are part of
# the build itself, in platform-msdos.cmake, so that no cache setting can
# drop them.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)

# Nothing can be linked without platform/msdos's start-up code, so the
# compiler checks only compile.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
