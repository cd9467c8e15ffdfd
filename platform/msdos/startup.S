// SPDX-License-Identifier: MIT
// The program's start under MS-DOS. A .COM program starts at 100h with CS, DS,
// ES and SS all on its one segment (the program segment prefix is at 0), with
// whatever DOS left in the zeroed-data area and in the upper halves of the
// 32-bit registers. The compiled code needs a clear direction flag, a stack
// whose ESP has a zero upper half, and zeroed static data.
//
// The compiled code uses 32-bit registers and addressing in 16-bit mode
// (-m16), so the program needs a 386 or later. An older processor is not
// detected; the documentation states the requirement.
        .code16gcc
        .section .entry, "ax"
        .globl _start
_start:
        cld

        // Memory DOS gave the program ends at the segment stored at offset 2
        // of the prefix. With too little of it, the zeroed data and the stack
        // would overwrite memory that is not ours, so nothing past the image
        // is touched.
        movw    %cs, %ax
        movw    2, %bx
        subw    %ax, %bx
        cmpw    $__memory_paragraphs, %bx
        jb      .Lnot_enough_memory

        movl    $__stack_top, %esp

        movw    $__bss_start, %di
        movw    $__bss_bytes, %cx
        xorb    %al, %al
        rep stosb

        call    wuxInstallCriticalErrorHandler
        call    _Z7WuxMainv  // WuxMain()

        // WuxMain never returns.

.Lnot_enough_memory:
        // The banner and "Not enough memory" (low_memory.cpp), written to
        // standard output on the stack DOS set up, the only stack there is;
        // a write that fails changes nothing. Status 0, as on every path of
        // the program: the message in the log is what tells.
        movw    $0x4000, %ax
        movw    $1, %bx
        movw    wuxLowMemoryMessageBytes, %cx
        movw    $wuxLowMemoryMessage, %dx
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21
