// SPDX-License-Identifier: MIT
// What the console needs of the interrupt hold: a write to a device nobody
// reads waits for ever, and a held interrupt must not wait with it.
#ifndef WUX_PLATFORM_POSIX_INTERRUPTS_H
#define WUX_PLATFORM_POSIX_INTERRUPTS_H

// Outside the hold a signal ends a waiting write itself, with the program.
bool HoldingInterrupts();

// While held: waits until `fd` takes bytes, and returns true. Once an
// interrupt is pending, the wait is bounded: false when `fd` takes nothing
// for a while, and for every later call while held.
bool AwaitOutputRoom(int fd);

#endif
