# SPDX-License-Identifier: MIT
# cmake -DFILE=<path> -P print-size.cmake: prints the size of a built file.
file(SIZE "${FILE}" bytes)
get_filename_component(name "${FILE}" NAME)
message("${name}: ${bytes} bytes")
