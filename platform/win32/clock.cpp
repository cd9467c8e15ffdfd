// SPDX-License-Identifier: MIT
// The clock that spaces the run's looks at its flow files, and the pause
// between two tries of a busy outbound.
#include "../dos.h"
#include "syscalls.h"

uint32_t DosMilliseconds() {
  // The counter's frequency is fixed at boot: asked once, not at every look
  // between two deletes.
  static LARGE_INTEGER frequency;
  LARGE_INTEGER count;
  // A clock that cannot be read stands still; the looks are then spaced by
  // the count of deletes alone.
  if (frequency.QuadPart <= 0 && !win32Syscalls.QueryPerformanceFrequency(&frequency)) return 0;
  if (frequency.QuadPart <= 0 || !win32Syscalls.QueryPerformanceCounter(&count)) return 0;
  return static_cast<uint32_t>(count.QuadPart / frequency.QuadPart * 1000 +
                               count.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart);
}

void DosPause(uint32_t milliseconds) {
  // A console interrupt comes on a thread of its own; a held one waits for
  // the run to look, at most this pause.
  win32Syscalls.Sleep(milliseconds);
}
