// SPDX-License-Identifier: MIT
#ifndef WUX_PLATFORM_DOS_LIMITS_H
#define WUX_PLATFORM_DOS_LIMITS_H

// The host's path limit (PATH_MAX on Linux, spelled out: a freestanding
// <limits.h> need not have it).
enum : unsigned { kDosNameCapacity = 4096 };

#endif
