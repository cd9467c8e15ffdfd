// SPDX-License-Identifier: MIT
// The portable form: fdopendir and readdir, which tell an error from the end
// by errno. They do not say what kind an entry is (d_type is no POSIX
// field), so every entry is examined. (The GNU C library's readdir takes an
// ENOENT from the kernel for the end, which only a removed folder gives; a
// removed folder holds no files.)
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "folder_list.h"
#include "syscalls.h"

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
    if (name != "." && name != "..") visit(context, name, ListedType::kUnknown);
  }
  posixSyscalls.closedir(listing);
  errno = readError;
  return readError == 0;
}

// This form lists no entry's kind, so every read examines its entries and no
// digest ever stands in for that: a fixed key serves.
uint64_t ListingDigestKey() { return 0x9E3779B97F4A7C15ULL; }
