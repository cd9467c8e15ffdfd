# The Unix build: dist/wux on the POSIX layer, and the test suites.
add_wux_core(wux_core "${CMAKE_SOURCE_DIR}/platform/posix")

add_library(wux_posix STATIC
  platform/host/dos_names.cpp
  platform/host/read_ahead.cpp
  platform/posix/syscalls.cpp
  platform/posix/host_folder.cpp
  platform/posix/search.cpp
  platform/posix/file_names.cpp
  platform/posix/file_io.cpp
  platform/posix/console.cpp
  platform/posix/process.cpp
  platform/posix/errors.cpp
  platform/posix/interrupts.cpp
  platform/posix/folder_lock.cpp
)
target_include_directories(wux_posix PUBLIC "${CMAKE_SOURCE_DIR}/platform/posix")
target_compile_options(wux_posix PRIVATE -Wall -Wextra)
target_compile_definitions(wux_posix PRIVATE _GNU_SOURCE)

add_executable(wux platform/posix/startup.cpp $<TARGET_OBJECTS:wux_core>)
target_link_libraries(wux PRIVATE wux_posix)
set_target_properties(wux PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${WUX_DIST_DIR}")

include(CTest)
if(BUILD_TESTING)
  add_subdirectory(tests)
endif()

include(cmake/install-posix.cmake)
