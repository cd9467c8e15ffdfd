// SPDX-License-Identifier: MIT
// DOS error codes for the POSIX layer's failures.
#ifndef WUX_PLATFORM_POSIX_ERRORS_H
#define WUX_PLATFORM_POSIX_ERRORS_H

#include "../host/last_error.h"
#include "../host/no_memory.h"

// Records the DOS error that the host's `errno` stands for.
bool FailWithErrno();

// Called at the start: keeps back the memory a failed allocation needs to be
// thrown and caught at all.
void KeepMemoryForFailures();

#endif
