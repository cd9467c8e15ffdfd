// SPDX-License-Identifier: MIT
// The clock that spaces the run's looks at its flow files, and the pause
// between two tries of a busy outbound.
#include "../dos.h"

// 2Ch: the time of day, CH hours, CL minutes, DH seconds, DL hundredths.
uint32_t DosMilliseconds() {
  uint16_t ax = 0x2C00;
  uint16_t cx, dx;
  asm volatile("int $0x21" : "+a"(ax), "=c"(cx), "=d"(dx) : : "memory");
  uint32_t hours = cx >> 8, minutes = cx & 0xFF, seconds = dx >> 8, hundredths = dx & 0xFF;
  return ((hours * 60 + minutes) * 60 + seconds) * 1000 + hundredths * 10;
}

void DosPause(uint32_t milliseconds) {
  uint32_t started = DosMilliseconds();
  // The time of day starts again at midnight, which reads as a long step
  // and ends the pause early.
  while (DosMilliseconds() - started < milliseconds && !DosInterruptPending()) {
    // 2Fh, AX = 1680h: gives the rest of the time slice to the other
    // programs where a multitasker runs this one; plain DOS leaves AX.
    uint16_t ax = 0x1680;
    asm volatile("int $0x2f" : "+a"(ax) : : "memory");
  }
}
