# The one source of the program's version and banner. The build hands them
# on: to the program as a generated header, to the documents it ships, and to
# the scripts as build/product.env, build/product.json and build/product.mk
# (cmake/write-product.cmake).
set(WUX_VERSION 1.03)
set(WUX_BANNER "Wuxsweep v${WUX_VERSION} * Kills old *.WUX files in outbound")
