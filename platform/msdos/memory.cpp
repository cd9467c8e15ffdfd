// SPDX-License-Identifier: MIT
// The compiler turns copies and clears of blocks into calls of memcpy and
// memset even in freestanding code; without a C library they live here.
// Built with -fno-tree-loop-distribute-patterns, or the compiler would turn
// these loops back into calls of themselves.
#include <stddef.h>

extern "C" void* memcpy(void* target, const void* source, size_t count) {
  char* to = static_cast<char*>(target);
  const char* from = static_cast<const char*>(source);
  for (size_t i = 0; i < count; ++i) to[i] = from[i];
  return target;
}

extern "C" void* memset(void* target, int value, size_t count) {
  char* to = static_cast<char*>(target);
  for (size_t i = 0; i < count; ++i) to[i] = static_cast<char>(value);
  return target;
}
