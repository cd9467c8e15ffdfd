// SPDX-License-Identifier: MIT
// DOS error codes for the Windows layer's failures.
#ifndef WUX_PLATFORM_WIN32_ERRORS_H
#define WUX_PLATFORM_WIN32_ERRORS_H

#include <stdint.h>
#include <windows.h>

#include <new>

#include "../dos.h"

// Records `dosError` as the last error and returns false, for `return
// Fail(...)` at each point where a service fails.
bool Fail(uint16_t dosError);

// Records the DOS error that a Win32 error code stands for. The low Win32
// codes are the DOS ones; a name Windows cannot even form is no file's name.
bool FailWithWin32Error(DWORD error);
bool FailWithLastError();

// Runs `body`, the work of a service, and gives its result; a failed
// allocation in it (the layer's strings and lists) makes the service fail
// with "insufficient memory" instead of an exception that would leave it.
template <typename Body>
bool FailingOnNoMemory(Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return Fail(kDosInsufficientMemory);
  }
}

#endif
