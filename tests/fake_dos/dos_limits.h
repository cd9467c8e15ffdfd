// SPDX-License-Identifier: MIT
#ifndef WUX_PLATFORM_DOS_LIMITS_H
#define WUX_PLATFORM_DOS_LIMITS_H

// As on MS-DOS, so that the tests meet the same name limit.
enum : unsigned { kDosNameCapacity = 80 };

#endif
