// SPDX-License-Identifier: MIT
// What the program gets from DOS and gives back: the command tail in the
// program segment prefix, the return code at the end, and the program's
// own id.
#include "../dos.h"

// Offset 0 of the program's segment (set in wux.ld). DOS wrote the prefix
// before the program started; it is read through a volatile view so that
// the compiler never assumes what it holds.
extern "C" const volatile uint8_t wuxProgramSegmentPrefix[256];

enum : unsigned { kTailCountOffset = 0x80, kTailTextOffset = 0x81 };
// The tail area runs from 81h to the end of the prefix at FFh.
enum : uint32_t { kTailAreaBytes = 0x100 - kTailTextOffset };

uint32_t DosCommandTail(char* buffer, uint32_t capacity) {
  uint32_t length = wuxProgramSegmentPrefix[kTailCountOffset];
  if (length > kTailAreaBytes) length = kTailAreaBytes;
  if (length > capacity) return length;
  for (uint32_t i = 0; i < length; ++i)
    buffer[i] = static_cast<char>(wuxProgramSegmentPrefix[kTailTextOffset + i]);
  return length;
}

void DosTerminate(uint8_t returnCode) {
  uint16_t ax = 0x4C00 | returnCode;
  asm volatile("int $0x21" : : "a"(ax) : "memory");
  __builtin_unreachable();
}

// A .COM program runs in the segment of its prefix: CS is the segment 62h
// would give, on DOS 2 too.
uint32_t DosProcessId() {
  uint16_t segment;
  asm volatile("mov %%cs, %0" : "=r"(segment));
  return segment;
}

bool DosProcessRunning(uint32_t id) { return id == DosProcessId(); }
