// SPDX-License-Identifier: MIT
// The portable form: POSIX has no rename that refuses an existing name, so
// the hard link is the only way.
#include "rename.h"

bool RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName) {
  return RenameByLink(oldFd, oldName, newFd, newName);
}
