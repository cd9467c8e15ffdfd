// SPDX-License-Identifier: MIT
#include "errors.h"

#include <errno.h>
#include <stdlib.h>

#include <new>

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
      return Fail(kDosTooManyOpenFiles);
    case EBADF:
      return Fail(kDosInvalidHandle);
    case EXDEV:
      return Fail(kDosNotSameDevice);
    default:
      // EIO, ENOSPC and whatever else a failing disk gives.
      return Fail(kDosGeneralFailure);
  }
}

// A failed allocation must be able to throw, and the exception needs memory
// of its own: with none left, the runtime would end the program instead. So
// a small block is kept in reserve; the first allocation that fails gives it
// back and throws, and the service that catches it takes it again.
enum : size_t { kReserveBytes = 16 * 1024 };
static void* reserve;

static void GiveBackReserve() {
  if (reserve == nullptr) throw std::bad_alloc();
  free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

void KeepMemoryForFailures() {
  if (reserve == nullptr) reserve = malloc(kReserveBytes);
  std::set_new_handler(GiveBackReserve);
}

// The service that caught the failure takes the reserve again.
bool FailForMemory() {
  if (reserve == nullptr) reserve = malloc(kReserveBytes);
  return Fail(kDosInsufficientMemory);
}

uint16_t DosLastError() { return lastError; }
