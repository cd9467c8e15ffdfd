#include "syscalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

static int OpenAt(int dirFd, const char* name, int flags, mode_t mode) {
  return ::openat(dirFd, name, flags, mode);
}

static int RenameAt2(int oldDirFd, const char* oldName, int newDirFd, const char* newName,
                     unsigned flags) {
  return ::renameat2(oldDirFd, oldName, newDirFd, newName, flags);
}

PosixSyscalls posixSyscalls = {
    OpenAt,     ::close,   ::read,   ::lseek,    ::write,      ::fstat, ::fstatat,
    ::unlinkat, RenameAt2, ::linkat, ::renameat, ::getdents64, ::isatty,
    ::flock,    ::clock_gettime,
};
