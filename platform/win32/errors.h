// SPDX-License-Identifier: MIT
// DOS error codes for the Windows layer's failures.
#ifndef WUX_PLATFORM_WIN32_ERRORS_H
#define WUX_PLATFORM_WIN32_ERRORS_H

#include <stdint.h>
#include <windows.h>

#include "../dos.h"
#include "../host/last_error.h"
#include "../host/no_memory.h"

// Records the DOS error that a Win32 error code stands for. The low Win32
// codes are the DOS ones; a name Windows cannot even form is no file's name.
bool FailWithWin32Error(DWORD error);
bool FailWithLastError();

#endif
