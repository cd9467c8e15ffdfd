// SPDX-License-Identifier: MIT
// What DosWrite gathered for standard output is written when the buffer is
// full and when the program ends.
#ifndef WUX_PLATFORM_POSIX_CONSOLE_H
#define WUX_PLATFORM_POSIX_CONSOLE_H

// Writes out whatever standard output still holds. DosTerminate calls it.
void FlushConsole();

#endif
