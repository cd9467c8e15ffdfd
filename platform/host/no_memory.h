// SPDX-License-Identifier: MIT
// A failed allocation in a host layer is a failed service, never an
// exception that leaves it: both layers run a service's work through
// FailingOnNoMemory, which turns std::bad_alloc into DOS error 8.
#ifndef WUX_PLATFORM_HOST_NO_MEMORY_H
#define WUX_PLATFORM_HOST_NO_MEMORY_H

#include <new>

// Each layer's own: records DOS error 8 (kDosInsufficientMemory) and
// returns false.
bool FailForMemory();
// Each layer's own: whether a failed allocation can be thrown and caught
// now (an exception needs memory of its own). A service that could not
// fail that way fails at once.
bool MemoryForFailures();

template <typename Body>
bool FailingOnNoMemory(Body body) {
  if (!MemoryForFailures()) return FailForMemory();
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return FailForMemory();
  }
}

#endif
