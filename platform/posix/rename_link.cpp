// SPDX-License-Identifier: MIT
#include <errno.h>

#include "rename.h"
#include "syscalls.h"

// Where the file system has no hard links either (FUSE FAT, some FUSE and
// network mounts, shared folders of virtual machines), there is no way to
// rename without replacing: a check for the new name right before a plain
// rename still replaces a file that another process makes in between, such
// as a mailer queueing the name that a held file goes back to. So the rename
// fails there, with the link's error. A failed hold is doubt, so a run then
// deletes nothing; and a restore can meet this only after its hold got
// through on the same file system, and failing leaves the held file, which
// the next run keeps, rather than a queued file replaced.
bool RenameByLink(int oldFd, const char* oldName, int newFd, const char* newName) {
  if (posixSyscalls.linkat(oldFd, oldName, newFd, newName, 0) != 0) return false;
  if (posixSyscalls.unlinkat(oldFd, oldName, 0) == 0) return true;
  // The old name gone all the same (a network file system that sent the
  // unlink twice answers the second one so): the new name is the file's
  // only one now, and must stay.
  if (errno == ENOENT) return true;
  // Leave the old name as it was rather than two names for one file.
  int unlinkError = errno;
  posixSyscalls.unlinkat(newFd, newName, 0);
  errno = unlinkError;
  return false;
}
