# SPDX-License-Identifier: MIT
# The Unix build: dist/wux on the POSIX layer, and the test suites.
add_wux_core(wux_core "${CMAKE_SOURCE_DIR}/platform/posix")

# The form of the layer: the Linux one (getdents64, RENAME_NOREPLACE) or the
# portable one, which needs POSIX.1-2008 alone and is built with nothing more
# declared, so that a Linux-only call in it fails the build.
option(WUX_POSIX_PORTABLE "Build the POSIX layer's portable form, for Unix systems other than Linux" OFF)
if(WUX_POSIX_PORTABLE)
  set(WUX_POSIX_FORM portable)
  set(WUX_POSIX_DEFINITIONS _POSIX_C_SOURCE=200809L)
  set(WUX_POSIX_OPTIONS -U_GNU_SOURCE)
else()
  set(WUX_POSIX_FORM linux)
  set(WUX_POSIX_DEFINITIONS _GNU_SOURCE)
  set(WUX_POSIX_OPTIONS)
endif()

add_library(wux_posix STATIC
  platform/host/dos_names.cpp
  platform/host/last_error.cpp
  platform/host/read_ahead.cpp
  platform/posix/syscalls.cpp
  platform/posix/form_${WUX_POSIX_FORM}.cpp
  platform/posix/watch_${WUX_POSIX_FORM}.cpp
  platform/posix/host_folder.cpp
  platform/posix/search.cpp
  platform/posix/file_names.cpp
  platform/posix/deletable_files.cpp
  platform/posix/file_io.cpp
  platform/posix/console.cpp
  platform/posix/process.cpp
  platform/posix/errors.cpp
  platform/posix/interrupts.cpp
  platform/posix/folder_lock.cpp
  platform/posix/clock.cpp
)
target_include_directories(wux_posix PUBLIC "${CMAKE_SOURCE_DIR}/platform/posix")
target_compile_options(wux_posix PRIVATE ${WUX_POSIX_OPTIONS})
target_compile_definitions(wux_posix PRIVATE ${WUX_POSIX_DEFINITIONS})

add_executable(wux platform/posix/startup.cpp $<TARGET_OBJECTS:wux_core>)
target_link_libraries(wux PRIVATE wux_posix)
set_target_properties(wux PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${WUX_DIST_DIR}")

# The benchmark's tools: `make bench-tools`, not part of `make`.
add_subdirectory(bench)

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests)
endif()

include(cmake/install-posix.cmake)
