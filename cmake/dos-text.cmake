# cmake -DSOURCE=<text> -DTARGET=<text> -P dos-text.cmake: a copy of a text
# file with CR LF line ends, as DOS editors and TYPE expect, and with
# @WUX_VERSION@ and @WUX_BANNER@ filled in from cmake/product.cmake.
include("${CMAKE_CURRENT_LIST_DIR}/product.cmake")
file(READ "${SOURCE}" text)
string(CONFIGURE "${text}" text @ONLY)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TARGET}" "${text}")
