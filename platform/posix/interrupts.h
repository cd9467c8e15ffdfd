// SPDX-License-Identifier: MIT
// The signal side of the interrupt hold. The console owns the hold itself
// (DosHoldInterrupts), since what it wrote must be out before the hold ends,
// and a write to a device nobody reads waits for ever, which a held
// interrupt must not wait with.
#ifndef WUX_PLATFORM_POSIX_INTERRUPTS_H
#define WUX_PLATFORM_POSIX_INTERRUPTS_H

// Holds back the signals that would end the program, or lets them go: one
// that came meanwhile is sent again and takes its usual effect.
void HoldSignals(bool hold);

// Outside the hold a signal ends a waiting write itself, with the program.
bool HoldingInterrupts();

// While held: waits until `fd` takes bytes, and returns true. Once an
// interrupt is pending, the wait is bounded: false when `fd` takes nothing
// for a while, and for every later call while held.
bool AwaitOutputRoom(int fd);

#endif
