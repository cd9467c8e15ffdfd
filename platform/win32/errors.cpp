// SPDX-License-Identifier: MIT
#include "errors.h"

#include "../dos.h"

bool FailWithWin32Error(DWORD error) {
  switch (error) {
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return Fail(kDosFileNotFound);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return Fail(kDosAccessDenied);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return Fail(kDosDiskFull);
    case NO_ERROR:
      return Fail(kDosGeneralFailure);
    default:
      return Fail(error <= 0xFFFF ? static_cast<uint16_t>(error) : uint16_t{kDosGeneralFailure});
  }
}

bool FailForMemory() { return Fail(kDosInsufficientMemory); }
bool MemoryForFailures() { return true; }

bool FailWithLastError() { return FailWithWin32Error(GetLastError()); }
