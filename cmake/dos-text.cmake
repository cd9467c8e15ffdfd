# cmake -DSOURCE=<text> -DTARGET=<text> -P dos-text.cmake: a copy of a text
# file with CR LF line ends, as DOS editors and TYPE expect.
file(READ "${SOURCE}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${TARGET}" "${text}")
