// SPDX-License-Identifier: MIT
#include "console.h"

#include "../dos.h"
#include "errors.h"
#include "syscalls.h"

static volatile LONG writes;

LONG ConsoleWrites() { return InterlockedCompareExchange(&writes, 0, 0); }

bool WriteConsole(DosHandle handle, const void* data, uint16_t count, uint16_t* written) {
  if (handle != kDosStandardOutput) return Fail(kDosInvalidHandle);
  HANDLE output = win32Syscalls.GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return Fail(kDosInvalidHandle);
  // WriteFile passes the bytes unchanged: no text mode turns LF into CR LF.
  // A short or failed write is the caller's to ignore.
  DWORD done = 0;
  InterlockedIncrement(&writes);
  BOOL wrote = win32Syscalls.WriteFile(output, data, count, &done, nullptr);
  InterlockedIncrement(&writes);
  if (!wrote) return FailWithLastError();
  *written = static_cast<uint16_t>(done);
  return true;
}
