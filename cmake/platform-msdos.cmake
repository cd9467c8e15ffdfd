# SPDX-License-Identifier: MIT
# The MS-DOS build: dist/WUX.COM, a flat .COM file on the INT 21h layer.
# It links with nothing but its own objects (ld -nostdlib), which also shows
# that the code above platform/ needs no runtime library.
enable_language(ASM)

# 16-bit code for the one 64 KiB segment of a .COM program.
add_compile_options(-m16 -march=i386)
add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:-Os;-ffreestanding;-fno-exceptions;-fno-rtti>"
  "$<$<COMPILE_LANGUAGE:CXX>:-fno-pic;-fno-asynchronous-unwind-tables;-fno-stack-protector>"
  "$<$<COMPILE_LANGUAGE:CXX>:-fno-threadsafe-statics;-fomit-frame-pointer>"
  # Smaller code: arguments in registers (every object linked is built here,
  # memcpy and memset too, so all share the convention), and a stack kept
  # 4-byte aligned instead of realigned to 16 bytes.
  "$<$<COMPILE_LANGUAGE:CXX>:-mregparm=3;-mpreferred-stack-boundary=2>")

if(BUILD_TESTING)
  message(FATAL_ERROR "The MS-DOS build has no unit tests; tests/suites runs WUX.COM in DOSBox.")
endif()

# ld itself, not the compiler driver: nothing but our objects and our script.
set(CMAKE_CXX_LINK_EXECUTABLE
  "<CMAKE_LINKER> -m elf_i386 -nostdlib <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

set(WUX_MSDOS_DIR "${CMAKE_SOURCE_DIR}/platform/msdos")
add_wux_core(wux_core "${WUX_MSDOS_DIR}")

# A library, so that the link takes only what the program calls: memcpy and
# memset, for one, only when the compiler has emitted a call of them.
add_library(wux_msdos STATIC
  platform/msdos/process.cpp
  platform/msdos/console.cpp
  platform/msdos/search.cpp
  platform/msdos/file_names.cpp
  platform/msdos/file_io.cpp
  platform/msdos/plain_names.cpp
  platform/msdos/memory.cpp
  platform/msdos/errors.cpp
  platform/msdos/interrupts.cpp
  platform/msdos/folder_lock.cpp
  platform/msdos/critical_errors.cpp
  platform/msdos/low_memory.cpp
  platform/msdos/file_watch.cpp
  platform/msdos/clock.cpp
  platform/msdos/handlers.S
)
target_include_directories(wux_msdos PUBLIC "${WUX_MSDOS_DIR}")
# The banner of the message for too little memory (low_memory.cpp).
target_include_directories(wux_msdos PRIVATE "${WUX_GENERATED_DIR}")
set_source_files_properties(platform/msdos/memory.cpp PROPERTIES
  COMPILE_OPTIONS "-fno-tree-loop-distribute-patterns")

add_executable(wux_com platform/msdos/startup.S $<TARGET_OBJECTS:wux_core>)
target_link_libraries(wux_com PRIVATE wux_msdos)
target_link_options(wux_com PRIVATE
  -T "${WUX_MSDOS_DIR}/wux.ld"
  --orphan-handling=error
  -Map "${CMAKE_CURRENT_BINARY_DIR}/WUX.map")
set_target_properties(wux_com PROPERTIES
  OUTPUT_NAME WUX
  SUFFIX .COM
  RUNTIME_OUTPUT_DIRECTORY "${WUX_DIST_DIR}"
  LINK_DEPENDS "${WUX_MSDOS_DIR}/wux.ld")
# Every build says how big the program is, also when it was up to date.
add_custom_target(wux_com_size ALL
  COMMAND "${CMAKE_COMMAND}" -DFILE=$<TARGET_FILE:wux_com>
          -P "${CMAKE_SOURCE_DIR}/cmake/print-size.cmake"
  DEPENDS wux_com
  VERBATIM)

# The DOS user's documentation, and the other texts of the release's zip
# (`make dist`), with CR LF line ends, as DOS editors and TYPE expect.
include(cmake/release-text.cmake)
wux_release_text(docs/WUX.TXT "${WUX_DIST_DIR}/WUX.TXT"
  "Wuxsweep v${WUX_VERSION} for MS-DOS" "    ${WUX_BANNER}")
configure_file(tools/release/FILE_ID.DIZ "${CMAKE_BINARY_DIR}/release/FILE_ID.DIZ" @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE "${CMAKE_BINARY_DIR}/release/LICENSE.TXT" @ONLY NEWLINE_STYLE CRLF)
# The nightly batch file (scripts/): COMMAND.COM reads labels reliably only
# in CR LF files.
configure_file(scripts/WUXNIGHT.BAT "${CMAKE_BINARY_DIR}/release/WUXNIGHT.BAT" @ONLY NEWLINE_STYLE CRLF)

# A DOS program that presses Ctrl-C on the layer's handler (tests/platform/msdos).
add_executable(break_test platform/msdos/startup.S tests/platform/msdos/break_test.cpp)
target_link_libraries(break_test PRIVATE wux_msdos)
target_include_directories(break_test PRIVATE "${WUX_MSDOS_DIR}")
target_link_options(break_test PRIVATE -T "${WUX_MSDOS_DIR}/wux.ld" --orphan-handling=error)
set_target_properties(break_test PROPERTIES OUTPUT_NAME BRKTEST SUFFIX .COM
  LINK_DEPENDS "${WUX_MSDOS_DIR}/wux.ld")

# A DOS program that runs another with only so much memory free
# (tests/platform/msdos).
add_executable(memory_left platform/msdos/startup.S tests/platform/msdos/memory_left.cpp)
target_link_libraries(memory_left PRIVATE wux_msdos)
target_link_options(memory_left PRIVATE -T "${WUX_MSDOS_DIR}/wux.ld" --orphan-handling=error)
set_target_properties(memory_left PROPERTIES OUTPUT_NAME MEMLEFT SUFFIX .COM
  LINK_DEPENDS "${WUX_MSDOS_DIR}/wux.ld")

# The whole program with Ctrl-C pressed during its run (tests/platform/msdos): once in
# the protect pass, once in the sweep.
foreach(moment protect sweep)
  if(moment STREQUAL "protect")
    set(wrapped _Z9DosRenamePKcS0_)
    set(program BRKPROT)
  else()
    set(wrapped _Z9DosDeletePKc)
    set(program BRKSWEEP)
  endif()
  add_executable(break_in_${moment} platform/msdos/startup.S tests/platform/msdos/break_during_run.cpp
    $<TARGET_OBJECTS:wux_core>)
  target_link_libraries(break_in_${moment} PRIVATE wux_msdos)
  if(moment STREQUAL "protect")
    target_compile_definitions(break_in_${moment} PRIVATE BREAK_AFTER_RENAME)
  endif()
  target_link_options(break_in_${moment} PRIVATE -T "${WUX_MSDOS_DIR}/wux.ld"
    --orphan-handling=error --wrap=${wrapped})
  set_target_properties(break_in_${moment} PROPERTIES
    OUTPUT_NAME ${program} SUFFIX .COM LINK_DEPENDS "${WUX_MSDOS_DIR}/wux.ld")
endforeach()

# The contract test of the DOS services (tests/platform) on this layer.
add_executable(contract_test platform/msdos/startup.S tests/platform/contract_test.cpp)
target_link_libraries(contract_test PRIVATE wux_msdos)
target_link_options(contract_test PRIVATE -T "${WUX_MSDOS_DIR}/wux.ld" --orphan-handling=error)
set_target_properties(contract_test PROPERTIES OUTPUT_NAME CONTRACT SUFFIX .COM
  LINK_DEPENDS "${WUX_MSDOS_DIR}/wux.ld")
