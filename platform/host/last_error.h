// SPDX-License-Identifier: MIT
// The error of the last failed service, which DosLastError gives, kept alike
// by both host layers: each failure point records its DOS error on the way
// out, as `return Fail(...)`.
#ifndef WUX_PLATFORM_HOST_LAST_ERROR_H
#define WUX_PLATFORM_HOST_LAST_ERROR_H

#include <stdint.h>

// Records `dosError` as the last error and returns false.
bool Fail(uint16_t dosError);

#endif
