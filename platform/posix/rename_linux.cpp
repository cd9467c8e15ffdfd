// SPDX-License-Identifier: MIT
// The Linux form: RENAME_NOREPLACE, atomic where the file system has it,
// else the hard link.
#include <errno.h>
#include <linux/fs.h>

#include "rename.h"
#include "syscalls.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

bool RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName) {
  if (posixSyscalls.renameat2(oldFd, oldName, newFd, newName, RENAME_NOREPLACE) == 0) return true;
  // A file system without the flag says so by EINVAL; an older kernel or
  // C library by ENOSYS or ENOTSUP.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
  return RenameByLink(oldFd, oldName, newFd, newName);
}
