// SPDX-License-Identifier: MIT
// The watch on the flow files, and the clock that spaces the looks at them.
// The Windows layer has no watch: a change notification on the folder fires
// for the run's own deletes too, so it would tell nothing. Every look is a
// search of the folder.
#include "../dos.h"
#include "syscalls.h"

void DosWatchFiles(const char*) {}

bool DosWatchedFilesChanged() { return true; }

uint32_t DosMilliseconds() {
  LARGE_INTEGER count, frequency;
  // A clock that cannot be read stands still; the looks are then spaced by
  // the count of deletes alone.
  if (!win32Syscalls.QueryPerformanceCounter(&count) || !win32Syscalls.QueryPerformanceFrequency(&frequency) ||
      frequency.QuadPart <= 0)
    return 0;
  return static_cast<uint32_t>(count.QuadPart / frequency.QuadPart * 1000 +
                               count.QuadPart % frequency.QuadPart * 1000 / frequency.QuadPart);
}
