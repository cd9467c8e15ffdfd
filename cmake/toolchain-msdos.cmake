# MS-DOS .COM build with the machine's own g++ and binutils: 16-bit real-mode
# code from -m16 (so the program needs a 386 or later), no C library, no
# operating-system start files. platform/msdos brings its own start-up code
# and linker script.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)

# Nothing can be linked without our own start-up code, so the compiler checks
# only compile.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(WUX_DOS_FLAGS
  "-m16 -march=i386 -Os -ffreestanding -fno-exceptions -fno-rtti -fno-pic"
  "-fno-asynchronous-unwind-tables -fno-stack-protector -fno-threadsafe-statics"
  # Keeping the stack 4-byte aligned saves the 16-byte realignment code.
  "-mpreferred-stack-boundary=2 -nostdlib")
string(JOIN " " WUX_DOS_FLAGS ${WUX_DOS_FLAGS})
set(CMAKE_CXX_FLAGS_INIT "${WUX_DOS_FLAGS}")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")

# ld itself, not the compiler driver: nothing but our objects and our script.
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_LINKER> -m elf_i386 -nostdlib <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
