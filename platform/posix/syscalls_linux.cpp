// SPDX-License-Identifier: MIT
#include <dirent.h>
#include <stdio.h>
#include <sys/inotify.h>

#include "syscalls_form.h"

int FormRenameAt2(int oldDirFd, const char* oldName, int newDirFd, const char* newName,
                  unsigned flags) {
  return ::renameat2(oldDirFd, oldName, newDirFd, newName, flags);
}

ssize_t FormGetDents64(int fd, void* buffer, size_t size) { return ::getdents64(fd, buffer, size); }

int FormInotifyInit1(int flags) { return ::inotify_init1(flags); }

int FormInotifyAddWatch(int fd, const char* path, uint32_t mask) { return ::inotify_add_watch(fd, path, mask); }
