#include "errors.h"

#include <errno.h>

#include "../dos.h"

static uint16_t lastError;

bool Fail(uint16_t dosError) {
  lastError = dosError;
  return false;
}

bool FailWithErrno() {
  switch (errno) {
    case ENOENT:
      return Fail(kDosFileNotFound);
    case ENOTDIR:
      return Fail(kDosPathNotFound);
    case EACCES:
    case EPERM:
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case EROFS:
    case ETXTBSY:
      return Fail(kDosAccessDenied);
    case ENOMEM:
      return Fail(kDosInsufficientMemory);
    case EMFILE:
    case ENFILE:
      return Fail(4);  // too many open files
    case EBADF:
      return Fail(6);  // invalid handle
    case EXDEV:
      return Fail(17);  // not the same device
    default:
      // EIO, ENOSPC and whatever else a failing disk gives.
      return Fail(kDosGeneralFailure);
  }
}

bool FailForMemory() { return Fail(kDosInsufficientMemory); }

uint16_t DosLastError() { return lastError; }
