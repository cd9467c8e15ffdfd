// SPDX-License-Identifier: MIT
// The calls of the table that only Linux has, from the form's own file: the
// Linux form gives the kernel's, the portable form stand-ins that fail with
// ENOSYS (its code never makes them), so the table is the same in both.
#ifndef WUX_PLATFORM_POSIX_SYSCALLS_FORM_H
#define WUX_PLATFORM_POSIX_SYSCALLS_FORM_H

#include <stdint.h>
#include <sys/types.h>

int FormRenameAt2(int oldDirFd, const char* oldName, int newDirFd, const char* newName,
                  unsigned flags);
ssize_t FormGetDents64(int fd, void* buffer, size_t size);
int FormInotifyInit1(int flags);
int FormInotifyAddWatch(int fd, const char* path, uint32_t mask);

#endif
