// SPDX-License-Identifier: MIT
// The error code of the last failed call, as DOS leaves it in AX.
#ifndef WUX_PLATFORM_MSDOS_ERRORS_H
#define WUX_PLATFORM_MSDOS_ERRORS_H

#include <stdint.h>

// With the carry flag set after an INT 21h call, AX holds its error code:
// keeps it for DosLastError. Returns `carry`.
bool Failed(bool carry, uint16_t ax);

#endif
