// SPDX-License-Identifier: MIT
// Interrupt handlers that DOS calls into the program. All registers but the
// ones named stay as they were.
        .code16
        .text

// Ctrl-C and Ctrl-Break (INT 23h), installed only while interrupts are held:
// notes the key and returns with IRET, which makes DOS go on with the call
// it was making.
        .globl wuxBreakHandler
wuxBreakHandler:
        movb    $1, %cs:wuxBreakPending
        iret

// Critical errors (INT 24h): a drive without a disk, a read fault. Answers
// "fail" (AL = 3), so the call fails with an error code like any other
// failure, instead of DOS asking "Abort, Retry, Fail?" and waiting for a key
// that a nightly job never presses.
        .globl wuxCriticalErrorHandler
wuxCriticalErrorHandler:
        movb    $3, %al
        iret
