// SPDX-License-Identifier: MIT
// The hashes of both host layers. They need to spread names, not to
// withstand anyone choosing them: two names with one hash only share a slot
// or a lock. HashOf (64-bit FNV-1a) names the Windows lock of a folder, so
// it must never change; HashWord mixes a word at a time, for the Unix
// layer's index and snapshot, which hash every entry of every folder read.
#ifndef WUX_PLATFORM_HOST_HASH_H
#define WUX_PLATFORM_HOST_HASH_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

enum : uint64_t { kHashStart = 0xCBF29CE484222325u };

// `hash` continued over `size` bytes of `data`.
inline uint64_t HashOf(const void* data, size_t size, uint64_t hash = kHashStart) {
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3u;
  return hash;
}

// `hash` continued over one 64-bit word: a multiply and a fold, so that
// every bit of the word reaches the high bits, which the fold brings down.
inline uint64_t HashWord(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * 0x9E3779B97F4A7C15u;
  return hash ^ hash >> 29;
}

#endif
