#include "syscalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "syscalls_form.h"

static int OpenAt(int dirFd, const char* name, int flags, mode_t mode) {
  return ::openat(dirFd, name, flags, mode);
}

PosixSyscalls posixSyscalls = {
    OpenAt,     ::close,   ::read,   ::lseek,    ::write,      ::fstat, ::fstatat,
    ::unlinkat, FormRenameAt2, ::linkat, ::renameat, FormGetDents64, ::isatty,
    ::fdopendir, ::readdir, ::closedir,
};
