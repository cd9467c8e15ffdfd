# SPDX-License-Identifier: MIT
# The one set of warnings of every build: wux_warnings, which the top-level
# CMakeLists.txt gives every target (link_libraries), so that the program,
# its platform layers, the tests and the benchmark's tools of every build are
# held to the same warnings and no target can be left out.
#
# WUX_WERROR makes every warning an error. The presets the suites build
# (CMakePresets.json, the "werror" preset they inherit) turn it on, so that a
# change that warns fails the check on every platform. The build of the
# packages (`make`, `make packages`: the unix-release preset) leaves it off:
# that build is also made by users and distributions with the compiler they
# have, and a warning a newer compiler adds must not stop a build of code
# that works.
option(WUX_WERROR "Treat every compiler warning as an error" OFF)

add_library(wux_warnings INTERFACE)
# C and C++ only: the assembler takes neither.
target_compile_options(wux_warnings INTERFACE
  "$<$<COMPILE_LANGUAGE:C,CXX>:-Wall;-Wextra>"
  "$<$<AND:$<BOOL:${WUX_WERROR}>,$<COMPILE_LANGUAGE:C,CXX>>:-Werror>")
