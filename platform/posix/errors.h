// SPDX-License-Identifier: MIT
// DOS error codes for the POSIX layer's failures.
#ifndef WUX_PLATFORM_POSIX_ERRORS_H
#define WUX_PLATFORM_POSIX_ERRORS_H

#include <stdint.h>

#include "../host/no_memory.h"

// Records `dosError` as the last error and returns false.
bool Fail(uint16_t dosError);

// Records the DOS error that the host's `errno` stands for.
bool FailWithErrno();

// Called at the start: keeps back the memory a failed allocation needs to be
// thrown and caught at all.
void KeepMemoryForFailures();

#endif
