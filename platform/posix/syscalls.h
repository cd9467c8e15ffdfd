// SPDX-License-Identifier: MIT
// Every system call of the POSIX layer goes through this one table, so that a
// test can put a failing call in place of any of them.
#ifndef WUX_PLATFORM_POSIX_SYSCALLS_H
#define WUX_PLATFORM_POSIX_SYSCALLS_H

#include <dirent.h>
#include <signal.h>
#include <stdint.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

struct PosixSyscalls {
  int (*openat)(int dirFd, const char* name, int flags, mode_t mode);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buffer, size_t count);
  off_t (*lseek)(int fd, off_t offset, int whence);
  ssize_t (*write)(int fd, const void* data, size_t count);
  int (*fstat)(int fd, struct stat* status);
  int (*fstatat)(int dirFd, const char* name, struct stat* status, int flags);
  int (*unlinkat)(int dirFd, const char* name, int flags);
  int (*renameat2)(int oldDirFd, const char* oldName, int newDirFd, const char* newName, unsigned flags);
  int (*linkat)(int oldDirFd, const char* oldName, int newDirFd, const char* newName, int flags);
  ssize_t (*getdents64)(int fd, void* buffer, size_t size);
  int (*isatty)(int fd);
  int (*pselect)(int count, fd_set* read, fd_set* write, fd_set* error, const struct timespec* timeout,
                 const sigset_t* mask);
  int (*flock)(int fd, int operation);
  int (*clock_gettime)(clockid_t clock, struct timespec* now);
  int (*nanosleep)(const struct timespec* duration, struct timespec* left);
  int (*inotify_init1)(int flags);
  int (*inotify_add_watch)(int fd, const char* path, uint32_t mask);
  // The portable form's folder read.
  DIR* (*fdopendir)(int fd);
  struct dirent* (*readdir)(DIR* listing);
  int (*closedir)(DIR* listing);
};
// Not in the table: the signal calls (sigaction, sigprocmask, kill,
// getpid). Their failure has no answer a service could give, and a handler
// may not go through anything a test could have swapped.

extern PosixSyscalls posixSyscalls;

#endif
