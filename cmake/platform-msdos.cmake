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
  "$<$<COMPILE_LANGUAGE:CXX>:-mregparm=3;-mpreferred-stack-boundary=2>"
  # A section for each function and object, so that the link drops what
  # nothing reaches (--gc-sections below): what only the tests call stays
  # out of WUX.COM.
  "$<$<COMPILE_LANGUAGE:CXX>:-ffunction-sections;-fdata-sections>")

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

# add_wux_com(TARGET NAME SOURCE... [LINK_OPTIONS OPTION...] [DIRECTORY DIR]):
# the .COM program DIR/NAME.COM (DIR: the build folder) of the start-up code,
# the sources and the layer, laid out by wux.ld. TARGET links it as ELF,
# NAME.elf, since ld drops unreached sections (--gc-sections) only in an ELF
# output; objcopy then writes its loaded bytes as the flat image (target
# TARGET_image).
function(add_wux_com target name)
  cmake_parse_arguments(PARSE_ARGV 2 com "" "DIRECTORY" "LINK_OPTIONS")
  if(NOT com_DIRECTORY)
    set(com_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  add_executable(${target} platform/msdos/startup.S ${com_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE wux_msdos)
  # An ELF program header means nothing to DOS: the image is code, data and
  # stack in one segment, and has no stack note.
  target_link_options(${target} PRIVATE -T "${WUX_MSDOS_DIR}/wux.ld" --orphan-handling=error
    --gc-sections -z noexecstack --no-warn-rwx-segments ${com_LINK_OPTIONS})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${name} SUFFIX .elf
    LINK_DEPENDS "${WUX_MSDOS_DIR}/wux.ld")
  add_custom_command(OUTPUT "${com_DIRECTORY}/${name}.COM"
    COMMAND "${CMAKE_OBJCOPY}" -O binary $<TARGET_FILE:${target}> "${com_DIRECTORY}/${name}.COM"
    DEPENDS ${target}
    VERBATIM)
  add_custom_target(${target}_image ALL DEPENDS "${com_DIRECTORY}/${name}.COM")
endfunction()

add_wux_com(wux_com WUX $<TARGET_OBJECTS:wux_core> DIRECTORY "${WUX_DIST_DIR}"
  LINK_OPTIONS -Map "${CMAKE_CURRENT_BINARY_DIR}/WUX.map")
# Every build says how big the program is, also when it was up to date.
add_custom_target(wux_com_size ALL
  COMMAND "${CMAKE_COMMAND}" -DFILE=${WUX_DIST_DIR}/WUX.COM
          -P "${CMAKE_SOURCE_DIR}/cmake/print-size.cmake"
  DEPENDS wux_com_image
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
add_wux_com(break_test BRKTEST tests/platform/msdos/break_test.cpp)

# A DOS program that runs another with only so much memory free
# (tests/platform/msdos).
add_wux_com(memory_left MEMLEFT tests/platform/msdos/memory_left.cpp)

# The whole program with Ctrl-C pressed during its run (tests/platform/msdos): once in
# the protect pass, after a rename, and once in the sweep, at a delete.
add_wux_com(break_in_protect BRKPROT tests/platform/msdos/break_during_run.cpp
  $<TARGET_OBJECTS:wux_core> LINK_OPTIONS --wrap=_Z9DosRenamePKcS0_)
target_compile_definitions(break_in_protect PRIVATE BREAK_AFTER_RENAME)
add_wux_com(break_in_sweep BRKSWEEP tests/platform/msdos/break_during_run.cpp
  $<TARGET_OBJECTS:wux_core> LINK_OPTIONS --wrap=_Z9DosDeletePKc)

# The contract test of the DOS services (tests/platform) on this layer.
add_wux_com(contract_test CONTRACT tests/platform/contract_test.cpp)
