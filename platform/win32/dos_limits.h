// SPDX-License-Identifier: MIT
#ifndef WUX_PLATFORM_DOS_LIMITS_H
#define WUX_PLATFORM_DOS_LIMITS_H

// MAX_PATH: the longest name the Win32 "A" file functions take, terminator
// included. A longer name is refused by the layer, never cut short.
enum : unsigned { kDosNameCapacity = 260 };

#endif
