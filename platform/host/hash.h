// SPDX-License-Identifier: MIT
// The one hash of both host layers, 64-bit FNV-1a: the Unix layer's index
// and snapshot, the Windows lock's name for a folder. It needs to spread
// names, not to withstand anyone choosing them: two names with one hash only
// share a slot or a lock.
#ifndef WUX_PLATFORM_HOST_HASH_H
#define WUX_PLATFORM_HOST_HASH_H

#include <stddef.h>
#include <stdint.h>

enum : uint64_t { kHashStart = 0xCBF29CE484222325u };

// `hash` continued over `size` bytes of `data`.
inline uint64_t HashOf(const void* data, size_t size, uint64_t hash = kHashStart) {
  for (size_t i = 0; i < size; ++i)
    hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 0x100000001B3u;
  return hash;
}

#endif
