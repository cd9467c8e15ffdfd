# SPDX-License-Identifier: MIT
# The one source of the program's version and banner. The build hands them
# on: to the program as a generated header, to the documents it ships, and to
# the scripts as build/product.env, build/product.json and build/product.mk
# (cmake/write-product.cmake).
set(WUX_VERSION 1.03)
set(WUX_BANNER "Wuxsweep v${WUX_VERSION} * Kills old *.WUX files in outbound")
# The MS-DOS release archive: an 8.3 name, WUX and the version's digits.
string(REPLACE "." "" WUX_VERSION_DIGITS "${WUX_VERSION}")
set(WUX_DOS_ZIP "WUX${WUX_VERSION_DIGITS}.ZIP")
