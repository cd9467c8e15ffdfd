// SPDX-License-Identifier: MIT
#include "fnv_hash.h"

uint32_t FnvBytes(uint32_t hash, const void* bytes, unsigned count) {
  const uint8_t* byte = static_cast<const uint8_t*>(bytes);
  // The XOR comes before the multiply, which wraps modulo 2^32; a zero `count` returns `hash`
  // unchanged.
  for (unsigned i = 0; i < count; ++i) hash = (hash ^ byte[i]) * 16777619u;
  return hash;
}
