// SPDX-License-Identifier: MIT
// Console output: standard output only (DOS handle 1, so it can be
// redirected). A failed or short write is ignored.
#ifndef WUX_COMMON_CONSOLE_H
#define WUX_COMMON_CONSOLE_H

#include "bytes.h"

void PrintText(Bytes text);
void PrintLine(Bytes text);  // the text, then CR LF

#endif
