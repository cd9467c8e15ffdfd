# SPDX-License-Identifier: MIT
# The one set of warnings of every build: wux_warnings, which the top-level
# CMakeLists.txt gives every target (link_libraries), so that the program,
# its platform layers, the tests and the benchmark's tools of every build are
# held to the same warnings and no target can be left out.
#
# WUX_WERROR makes every warning an error. The presets the suites build
# (CMakePresets.json, the "werror" preset they inherit) turn it on, so that a
# change that warns fails the check on every platform. The Unix build of the
# packages (`make`, `make packages`: the unix-release preset) leaves it off:
# users and distributions make it with the compiler they have, and a warning
# a newer compiler adds must not stop a build of code that works. `make dos`,
# `make win` and `make win32` build the suites' own presets, so they keep
# it: those programs are released as built with the compilers of tests/deps/
# (docs/developing.md), where the suites have seen every warning.
option(WUX_WERROR "Treat every compiler warning as an error" OFF)

add_library(wux_warnings INTERFACE)
# Beyond -Wall -Wextra, the warnings the whole tree already keeps to on
# every build: names that hide others, casts that drop const or hide their
# kind, an undefined macro in #if, a format that is not a literal, a float
# made double unasked, a function declared twice. For C++, the one language
# the builds compile: the assembler and the resource compiler take none.
set(WUX_WARNINGS -Wall -Wextra -Wshadow -Wcast-qual -Wundef -Wnon-virtual-dtor -Wformat=2
    -Wold-style-cast -Wdouble-promotion -Wredundant-decls)
# GCC's own (clang, of the fuzz build, does not know it): the same condition
# twice in an if chain. Not -Wlogical-op: with it GCC 12 compiles some tests
# of a byte against two values into other code.
set(WUX_GCC_WARNINGS -Wduplicated-cond)
target_compile_options(wux_warnings INTERFACE
  "$<$<COMPILE_LANGUAGE:CXX>:${WUX_WARNINGS}>"
  "$<$<COMPILE_LANG_AND_ID:CXX,GNU>:${WUX_GCC_WARNINGS}>"
  "$<$<AND:$<BOOL:${WUX_WERROR}>,$<COMPILE_LANGUAGE:CXX>>:-Werror>")
