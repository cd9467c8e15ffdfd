// SPDX-License-Identifier: MIT
// What DosWrite gathered for standard output is written when the buffer is
// full and when the program ends.
#ifndef WUX_PLATFORM_POSIX_CONSOLE_H
#define WUX_PLATFORM_POSIX_CONSOLE_H

#include "../dos.h"

// Writes out whatever standard output still holds. DosTerminate calls it.
void FlushConsole();

// DosWrite to standard output (handle 1): the program writes to no other
// console handle.
bool WriteConsole(DosHandle handle, const void* data, uint16_t count, uint16_t* written);

#endif
