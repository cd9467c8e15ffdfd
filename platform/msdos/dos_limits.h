// SPDX-License-Identifier: MIT
#ifndef WUX_PLATFORM_DOS_LIMITS_H
#define WUX_PLATFORM_DOS_LIMITS_H

// MS-DOS takes a full name of at most 79 bytes plus its NUL terminator.
enum : unsigned { kDosNameCapacity = 80 };

#endif
