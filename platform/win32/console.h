// SPDX-License-Identifier: MIT
// What the interrupt hold needs of the Windows layer's console: whether the
// run waits in one write that its device does not take.
#ifndef WUX_PLATFORM_WIN32_CONSOLE_H
#define WUX_PLATFORM_WIN32_CONSOLE_H

#include <windows.h>

// Counts each console write twice, as it begins and as it ends: odd while
// one is under way. The same odd count a while apart is one write that has
// waited all that while for its device (a pipe nobody reads).
LONG ConsoleWrites();

#include "../dos.h"

// DosWrite to standard output (handle 1): the program writes to no other
// console handle.
bool WriteConsole(DosHandle handle, const void* data, uint16_t count, uint16_t* written);

#endif
