// SPDX-License-Identifier: MIT
#include <errno.h>

#include "syscalls_form.h"

int FormRenameAt2(int, const char*, int, const char*, unsigned) {
  errno = ENOSYS;
  return -1;
}

ssize_t FormGetDents64(int, void*, size_t) {
  errno = ENOSYS;
  return -1;
}

int FormInotifyInit1(int) {
  errno = ENOSYS;
  return -1;
}

int FormInotifyAddWatch(int, const char*, uint32_t) {
  errno = ENOSYS;
  return -1;
}
