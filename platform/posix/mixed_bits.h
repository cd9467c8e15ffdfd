// SPDX-License-Identifier: MIT
// A 64-bit word with every bit of it spread over every bit of the result:
// what the layer's fingerprints and digests are made of. It is a bijection,
// so two different words never give one result.
#ifndef WUX_PLATFORM_POSIX_MIXED_BITS_H
#define WUX_PLATFORM_POSIX_MIXED_BITS_H

#include <stdint.h>

inline uint64_t MixedBits(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 33);
}

#endif
