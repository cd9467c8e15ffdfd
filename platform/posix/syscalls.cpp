// SPDX-License-Identifier: MIT
#include "syscalls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/select.h>
#include <unistd.h>

#include "form.h"

static int OpenAt(int dirFd, const char* name, int flags, mode_t mode) {
  return ::openat(dirFd, name, flags, mode);
}

// Filled by name, so that no two entries of one type can change places.
PosixSyscalls posixSyscalls = {
    .openat = OpenAt,
    .close = ::close,
    .read = ::read,
    .lseek = ::lseek,
    .write = ::write,
    .fstat = ::fstat,
    .fstatat = ::fstatat,
    .unlinkat = ::unlinkat,
    .renameat2 = FormRenameAt2,
    .linkat = ::linkat,
    .getdents64 = FormGetDents64,
    .isatty = ::isatty,
    .pselect = ::pselect,
    .flock = ::flock,
    .clock_gettime = ::clock_gettime,
    .nanosleep = ::nanosleep,
    .inotify_init1 = FormInotifyInit1,
    .inotify_add_watch = FormInotifyAddWatch,
    .fdopendir = ::fdopendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
};
