#ifndef WUX_PLATFORM_DOS_LIMITS_H
#define WUX_PLATFORM_DOS_LIMITS_H

#include <limits.h>

// The host's path limit: a name this long can still be looked up, since the
// layer resolves it one component at a time.
enum : unsigned { kDosNameCapacity = PATH_MAX };

#endif
