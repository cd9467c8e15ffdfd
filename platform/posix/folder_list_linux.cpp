// SPDX-License-Identifier: MIT
// The Linux form: getdents64 itself, because readdir takes an ENOENT from it
// (the answer for a folder that was removed) for the end of the folder, and
// then a folder that is still there, full of files, would look empty.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/auxv.h>
#include <unistd.h>

#include "folder_list.h"
#include "syscalls.h"

static ListedType TypeOf(unsigned char type) {
  switch (type) {
    case DT_REG: return ListedType::kFile;
    case DT_DIR: return ListedType::kFolder;
    case DT_LNK: return ListedType::kLink;
    case DT_UNKNOWN: return ListedType::kUnknown;
    default: return ListedType::kOther;
  }
}

bool ListFolderEntries(int folderFd, FolderVisitor visit, void* context) {
  int listFd = posixSyscalls.openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listFd < 0) return false;
  alignas(struct dirent64) static char block[256 * 1024];
  int readError = 0;
  for (;;) {
    ssize_t got = posixSyscalls.getdents64(listFd, block, sizeof block);
    if (got < 0) readError = errno;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(block + at);
      if (entry->d_reclen == 0 || at + entry->d_reclen > got) {
        readError = EIO;  // a record that runs past the block
        break;
      }
      std::string_view name(entry->d_name);
      if (name != "." && name != "..") visit(context, name, TypeOf(entry->d_type), entry->d_ino);
      at += entry->d_reclen;
    }
    if (readError != 0) break;
  }
  posixSyscalls.close(listFd);
  errno = readError;
  return readError == 0;
}

uint64_t ListingDigestKey() {
  // Sixteen random bytes the kernel hands every process at its start.
  uint64_t key = 0x9E3779B97F4A7C15ULL;
  const void* random = reinterpret_cast<const void*>(getauxval(AT_RANDOM));
  if (random != nullptr) memcpy(&key, static_cast<const char*>(random) + 8, sizeof key);
  return key;
}
