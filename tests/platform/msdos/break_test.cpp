// SPDX-License-Identifier: MIT
// A DOS program that checks the layer's Ctrl-C and Ctrl-Break handling. When
// the key is pressed DOS calls INT 23h; this program calls it itself, since
// DOSBox gives a test no way to press the key.
#include "../../../platform/dos.h"

static void Say(const char* text) {
  uint16_t length = 0;
  while (text[length] != '\0') ++length;
  uint16_t written;
  DosWrite(kDosStandardOutput, text, length, &written);
}

static uint32_t BreakVector() {
  uint16_t ax = 0x3523;
  uint16_t es, bx;
  asm volatile("pushl %%es\n\tint $0x21\n\tmovw %%es, %1\n\tpopl %%es"
               : "+a"(ax), "=c"(es), "=b"(bx)
               :
               : "memory");
  return static_cast<uint32_t>(es) << 16 | bx;
}

void WuxMain() {
  uint32_t original = BreakVector();
  DosHoldInterrupts(true);
  Say(BreakVector() != original ? "own handler while held\r\n" : "no own handler\r\n");
  DosHoldInterrupts(false);
  Say(BreakVector() == original ? "original back\r\n" : "original lost\r\n");

  Say(DosInterruptPending() ? "pending while not held\r\n" : "nothing pending while not held\r\n");
  DosHoldInterrupts(true);
  Say(DosInterruptPending() ? "pending before the key\r\n" : "nothing pending before the key\r\n");
  asm volatile("int $0x23" : : : "memory");
  Say(DosInterruptPending() ? "key pending while held\r\n" : "key not seen\r\n");
  // A second key changes nothing: still held, still pending.
  asm volatile("int $0x23" : : : "memory");
  Say("key held back\r\n");
  // The key takes effect here: the program ends, return code 0.
  DosHoldInterrupts(false);
  Say("key lost\r\n");
  DosTerminate(1);
}
