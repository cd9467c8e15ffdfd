// SPDX-License-Identifier: MIT
#include "errors.h"

#include <errno.h>
#include <stdlib.h>

#include <new>

#include "../dos.h"

bool FailWithErrno() {
  static const struct {
    int host;
    uint16_t dos;
  } kErrors[] = {
      {ENOENT, kDosFileNotFound},       {ENOTDIR, kDosPathNotFound},    {EACCES, kDosAccessDenied},
      {EPERM, kDosAccessDenied},        {EEXIST, kDosAccessDenied},     {ENOTEMPTY, kDosAccessDenied},
      {EISDIR, kDosAccessDenied},       {EROFS, kDosAccessDenied},      {ETXTBSY, kDosAccessDenied},
      {ENOMEM, kDosInsufficientMemory}, {EMFILE, kDosTooManyOpenFiles}, {ENFILE, kDosTooManyOpenFiles},
      {EBADF, kDosInvalidHandle},       {EXDEV, kDosNotSameDevice},     {ENOSPC, kDosDiskFull},
      {EDQUOT, kDosDiskFull},
  };
  for (const auto& error : kErrors)
    if (error.host == errno) return Fail(error.dos);
  // EIO and whatever else a failing disk gives.
  return Fail(kDosGeneralFailure);
}

// A failed allocation must be able to throw, and the exception needs memory
// of its own, else the runtime ends the program: a small block is kept in
// reserve, given back by the failing allocation, taken again after.
enum : size_t { kReserveBytes = 16 * 1024 };
static void* reserve;

static void GiveBackReserve() {
  if (reserve == nullptr) throw std::bad_alloc();
  free(reserve);
  reserve = nullptr;
  throw std::bad_alloc();
}

void KeepMemoryForFailures() {
  MemoryForFailures();
  std::set_new_handler(GiveBackReserve);
}

bool MemoryForFailures() {
  if (reserve == nullptr) reserve = malloc(kReserveBytes);
  return reserve != nullptr;
}

bool FailForMemory() {
  MemoryForFailures();
  return Fail(kDosInsufficientMemory);
}
