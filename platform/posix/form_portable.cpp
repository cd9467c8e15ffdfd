// SPDX-License-Identifier: MIT
// The portable form: POSIX.1-2008 calls alone.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "form.h"
#include "syscalls.h"

// readdir tells an error from the end by errno, and no entry's kind (d_type
// is no POSIX field).
bool ListFolderEntries(int folderFd, FolderVisitor visit, void* context) {
  int listFd = posixSyscalls.openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listFd < 0) return false;
  DIR* listing = posixSyscalls.fdopendir(listFd);
  if (listing == nullptr) {
    int openError = errno;
    posixSyscalls.close(listFd);
    errno = openError;
    return false;
  }
  int readError = 0;
  for (;;) {
    errno = 0;
    const struct dirent* entry = posixSyscalls.readdir(listing);
    if (entry == nullptr) {
      readError = errno;
      break;
    }
    std::string_view name(entry->d_name);
    if (name != "." && name != "..") visit(context, name.data(), name.size(), ListedType::kUnknown);
  }
  posixSyscalls.closedir(listing);
  errno = readError;
  return readError == 0;
}

// POSIX has no rename that refuses an existing name.
bool RenameNoReplace(int, const char*, int, const char*) {
  errno = ENOSYS;
  return false;
}

// POSIX has no open of a file already found by its name.
int OpenRegularFile(int, const char*) {
  errno = ENOSYS;
  return -1;
}

static int NoSuchCall() {
  errno = ENOSYS;
  return -1;
}
int FormRenameAt2(int, const char*, int, const char*, unsigned) { return NoSuchCall(); }
ssize_t FormGetDents64(int, void*, size_t) { return NoSuchCall(); }
int FormInotifyInit1(int) { return NoSuchCall(); }
int FormInotifyAddWatch(int, const char*, uint32_t) { return NoSuchCall(); }
