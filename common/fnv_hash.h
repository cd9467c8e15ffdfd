// SPDX-License-Identifier: MIT
// The core's one hash, 32-bit FNV-1a: it tells a set of flow files, or the
// bytes of one, from what they were. Continued piece by piece, the hash of
// bytes is that of the same bytes taken at once.
#ifndef WUX_COMMON_FNV_HASH_H
#define WUX_COMMON_FNV_HASH_H

#include <stdint.h>

enum : uint32_t { kFnvStart = 2166136261u };

// `hash` continued over `count` bytes.
uint32_t FnvBytes(uint32_t hash, const void* bytes, unsigned count);

#endif
