// SPDX-License-Identifier: MIT
// The Linux form: getdents64 itself, because readdir takes an ENOENT from it
// (the answer for a folder that was removed) for the end of the folder, and
// then a folder that is still there, full of files, would look empty.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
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

// A record is the name's offset plus the name and its NUL, rounded up to
// eight bytes, so the NUL is among the record's last eight bytes: the name's
// length costs one look at those as a word, not a scan of the whole name,
// once per entry of every read. Null when the record holds no NUL.
static std::string_view NameOf(const struct dirent64* entry) {
  const size_t start = offsetof(struct dirent64, d_name);
  size_t room = entry->d_reclen > start ? entry->d_reclen - start : 0;
  // The word's test below reads bytes in little-endian order.
  if (room < 8 || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) {
    const void* end = memchr(entry->d_name, '\0', room);
    if (end == nullptr) return std::string_view();
    return std::string_view(entry->d_name, static_cast<size_t>(static_cast<const char*>(end) - entry->d_name));
  }
  uint64_t last;
  memcpy(&last, entry->d_name + room - 8, sizeof last);
  // The lowest byte flagged is the first zero byte (little-endian order).
  uint64_t zeros = (last - 0x0101010101010101ULL) & ~last & 0x8080808080808080ULL;
  if (zeros == 0) return std::string_view();
  return std::string_view(entry->d_name, room - 8 + static_cast<size_t>(__builtin_ctzll(zeros) / 8));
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
      std::string_view name = NameOf(entry);
      if (name.data() == nullptr) {
        readError = EIO;  // a name without its end in the record
        break;
      }
      if (name != "." && name != "..") visit(context, name, TypeOf(entry->d_type));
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
