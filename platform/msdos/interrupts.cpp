// SPDX-License-Identifier: MIT
// Holding Ctrl-C and Ctrl-Break back while files carry their held names: the
// program's own INT 23h handler stands in for the original one, and the
// original is put back when they are let go.
#include "../dos.h"

extern "C" void wuxBreakHandler();
// Set by the handler, behind the compiler's back.
extern "C" volatile uint8_t wuxBreakPending;
volatile uint8_t wuxBreakPending;

enum : uint8_t { kBreakInterrupt = 0x23 };

static bool held;
static uint16_t originalSegment;
static uint16_t originalOffset;

// The segment registers are saved with pushl and popl: in the compiler's
// 16-bit mode (.code16gcc) a push is 32 bits wide either way, and naming the
// width keeps the assembler from warning about it.

// 35h: the vector in ES:BX. ES is the program's own segment everywhere
// else, so it is put back at once.
static void GetBreakVector(uint16_t* segment, uint16_t* offset) {
  uint16_t ax = 0x3500 | kBreakInterrupt;
  uint16_t es, bx;
  asm volatile("pushl %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopl %%es"
               : "+a"(ax), "=c"(es), "=b"(bx)
               :
               : "memory");
  *segment = es;
  *offset = bx;
}

// 25h: the vector from DS:DX; DS too is the program's own segment again
// right after.
static void SetBreakVector(uint16_t segment, uint16_t offset) {
  uint16_t ax = 0x2500 | kBreakInterrupt;
  asm volatile("pushl %%ds\n\tmovw %1, %%ds\n\tint $0x21\n\tpopl %%ds"
               : "+a"(ax)
               : "r"(segment), "d"(offset)
               : "memory");
}

void DosHoldInterrupts(bool hold) {
  if (hold == held) return;
  if (hold) {
    GetBreakVector(&originalSegment, &originalOffset);
    wuxBreakPending = 0;
    uint16_t codeSegment;
    asm("movw %%cs, %0" : "=r"(codeSegment));
    SetBreakVector(codeSegment, static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&wuxBreakHandler)));
    held = true;
    return;
  }
  SetBreakVector(originalSegment, originalOffset);
  held = false;
  // A key that came while held has its usual effect now: DOS would have
  // ended the program with return code 0.
  if (wuxBreakPending) DosTerminate(0);
}

bool DosInterruptPending() { return held && wuxBreakPending != 0; }
