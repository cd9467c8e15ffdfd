# SPDX-License-Identifier: MIT
# The Windows builds: dist/wux.exe (dist/wux32.exe in the 32-bit one) on the
# Win32 layer, linked statically so it needs no DLL beyond those every
# Windows has, and its documentation.
add_wux_core(wux_core "${CMAKE_SOURCE_DIR}/platform/win32")

set(WUX_WIN32_SOURCES
  platform/host/dos_names.cpp
  platform/host/last_error.cpp
  platform/host/read_ahead.cpp
  platform/win32/syscalls.cpp
  platform/win32/host_folder.cpp
  platform/win32/search.cpp
  platform/win32/file_names.cpp
  platform/win32/deletable_files.cpp
  platform/win32/file_io.cpp
  platform/win32/console.cpp
  platform/win32/process.cpp
  platform/win32/errors.cpp
  platform/win32/interrupts.cpp
  platform/win32/folder_lock.cpp
  platform/win32/file_watch.cpp
  platform/win32/clock.cpp
)
add_library(wux_win32 STATIC ${WUX_WIN32_SOURCES})
target_include_directories(wux_win32 PUBLIC "${CMAKE_SOURCE_DIR}/platform/win32")
target_compile_options(wux_win32 PRIVATE -ffunction-sections -fdata-sections)
target_compile_definitions(wux_win32 PUBLIC WIN32_LEAN_AND_MEAN NOMINMAX)

set(WUX_WIN32_LINK_OPTIONS -static -Wl,--gc-sections)

add_executable(wux platform/win32/startup.cpp $<TARGET_OBJECTS:wux_core>)
target_link_libraries(wux PRIVATE wux_win32)
target_link_options(wux PRIVATE ${WUX_WIN32_LINK_OPTIONS} -s)
set_target_properties(wux PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${WUX_DIST_DIR}")

# The Windows release of the documentation, and the other texts of the
# release's zip (`make dist`): CR LF line ends, as Notepad on every Windows
# version shows them.
include(cmake/release-text.cmake)
wux_release_text(docs/wux-windows.txt "${WUX_DIST_DIR}/wux-windows.txt" "Wuxsweep ${WUX_VERSION} for Windows")
configure_file(tools/release/WINDOWS-README.TXT "${CMAKE_BINARY_DIR}/release/README.TXT" @ONLY NEWLINE_STYLE CRLF)
configure_file(LICENSE "${CMAKE_BINARY_DIR}/release/LICENSE.TXT" @ONLY NEWLINE_STYLE CRLF)
# The user's batch files beside wux.exe (scripts/): cmd reads labels and
# goto reliably only in CR LF files.
foreach(script wux-preview.bat wux-nightly.bat)
  configure_file(scripts/${script} "${CMAKE_BINARY_DIR}/release/${script}" @ONLY NEWLINE_STYLE CRLF)
endforeach()

# add_wux_win32_test(TARGET SOURCE...): a test program of the layer, run
# under Wine by the suites. Not part of `make win`.
function(add_wux_win32_test target)
  add_executable(${target} EXCLUDE_FROM_ALL ${ARGN})
  target_link_libraries(${target} PRIVATE wux_win32)
  target_link_options(${target} PRIVATE ${WUX_WIN32_LINK_OPTIONS})
endfunction()

# The layer's own tests, against a Windows in memory
# (tests/suites/35-windows-unit.sh).
add_wux_win32_test(wux_win32_test tests/platform/win32/layer_test.cpp)
# A program that sends itself Ctrl-C through the layer's handler
# (tests/suites/35-windows-unit.sh).
add_wux_win32_test(wux_break_test platform/win32/startup.cpp tests/platform/win32/break_test.cpp)
# The program on an allocator that runs out of memory at a chosen allocation
# (tests/platform/win32/out_of_memory.sh).
add_wux_win32_test(wux_out_of_memory_test platform/win32/startup.cpp
  tests/platform/win32/failing_allocator.cpp $<TARGET_OBJECTS:wux_core>)
# The contract test of the DOS services (tests/platform) on this layer
# (tests/suites/15-platform-contract.sh).
add_wux_win32_test(wux_contract_test platform/win32/startup.cpp tests/platform/contract_test.cpp)

# What the release puts on the program, kept apart from the build above: a
# version resource (Explorer's Properties, inventory tools), the time stamp
# of the PE header SOURCE_DATE_EPOCH (the commit's time) so that two builds
# of one commit are the same bytes, and the 32-bit build's own name,
# wux32.exe, beside the 64-bit wux.exe.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set_target_properties(wux PROPERTIES OUTPUT_NAME wux32)
  set(WUX_RC_FILE_NAME wux32.exe)
else()
  set(WUX_RC_FILE_NAME wux.exe)
endif()
math(EXPR WUX_RC_MAJOR "${PROJECT_VERSION_MAJOR}")
math(EXPR WUX_RC_MINOR "${PROJECT_VERSION_MINOR}")
set(WUX_RC_VERSION "${WUX_RC_MAJOR},${WUX_RC_MINOR},0,0")
enable_language(RC)
configure_file(platform/win32/wux.rc "${CMAKE_CURRENT_BINARY_DIR}/wux.rc" @ONLY)
target_sources(wux PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/wux.rc")
# ld takes the time stamp from SOURCE_DATE_EPOCH in its environment (make
# sets it); the program is linked again when it changes, through the file
# that holds it. Without it, a build has no time stamp rather than the
# time of its link.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  file(CONFIGURE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/source-date-epoch" CONTENT "$ENV{SOURCE_DATE_EPOCH}\n")
  target_link_options(wux PRIVATE -Wl,--insert-timestamp)
  set_property(TARGET wux APPEND PROPERTY LINK_DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/source-date-epoch")
else()
  target_link_options(wux PRIVATE -Wl,--no-insert-timestamp)
endif()
