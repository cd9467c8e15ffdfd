// SPDX-License-Identifier: MIT
// The clock that spaces the run's looks at its flow files, and the pause
// between two tries of a busy outbound.
#include <time.h>

#include "../dos.h"
#include "syscalls.h"

uint32_t DosMilliseconds() {
  struct timespec now;
  // A clock that cannot be read stands still; the looks are then spaced by
  // the count of deletes alone.
  if (posixSyscalls.clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec) / 1000000u);
}

void DosPause(uint32_t milliseconds) {
  struct timespec duration = {static_cast<time_t>(milliseconds / 1000),
                              static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal ends the pause early: a held interrupt is then pending, and
  // any other signal that cuts it short only makes one try come sooner.
  posixSyscalls.nanosleep(&duration, nullptr);
}
