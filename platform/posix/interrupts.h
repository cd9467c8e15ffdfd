// SPDX-License-Identifier: MIT
// What the console needs of the interrupt hold: a write to a device that
// nobody reads (a pipe, a stopped terminal) waits for ever, and an interrupt
// the hold keeps back must not wait with it.
#ifndef WUX_PLATFORM_POSIX_INTERRUPTS_H
#define WUX_PLATFORM_POSIX_INTERRUPTS_H

// True while interrupts are held. Outside the hold a signal ends a waiting
// write itself, with the program.
bool HoldingInterrupts();

// While interrupts are held: waits until `fd` takes bytes, and returns
// true. Once an interrupt is pending, the wait is bounded: when `fd` takes
// nothing for a while it returns false, and so does every later call while
// held. Where the host cannot tell, true.
bool AwaitOutputRoom(int fd);

#endif
