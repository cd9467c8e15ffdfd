// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <stdio.h>

#include "syscalls_form.h"

int FormRenameAt2(int oldDirFd, const char* oldName, int newDirFd, const char* newName,
                  unsigned flags) {
  return ::renameat2(oldDirFd, oldName, newDirFd, newName, flags);
}

ssize_t FormGetDents64(int fd, void* buffer, size_t size) { return ::getdents64(fd, buffer, size); }
