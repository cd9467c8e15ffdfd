// SPDX-License-Identifier: MIT
// The Linux form: getdents64, RENAME_NOREPLACE, and an open of the very file
// found, through /proc.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "form.h"
#include "syscalls.h"

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

static ListedType TypeOf(unsigned char type) {
  if (type == DT_REG) return ListedType::kFile;
  if (type == DT_DIR) return ListedType::kFolder;
  return type == DT_UNKNOWN || type == DT_LNK ? ListedType::kUnknown : ListedType::kOther;
}

// getdents64 itself: readdir takes its ENOENT (for a removed folder) for the
// end, and a folder still full of files would look empty.
bool ListFolderEntries(int folderFd, FolderVisitor visit, void* context) {
  int listFd = posixSyscalls.openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (listFd < 0) return false;
  alignas(struct dirent64) static char block[32 * 1024];
  int readError = 0;
  for (;;) {
    ssize_t got = posixSyscalls.getdents64(listFd, block, sizeof block);
    if (got < 0) readError = errno;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got && readError == 0;) {
      const struct dirent64* entry = reinterpret_cast<const struct dirent64*>(block + at);
      const size_t start = offsetof(struct dirent64, d_name);
      // A record that runs past the block, or a name without its end in it.
      bool whole = entry->d_reclen > start && at + entry->d_reclen <= got;
      size_t length = whole ? strnlen(entry->d_name, entry->d_reclen - start) : 0;
      if (!whole || length == entry->d_reclen - start) {
        readError = EIO;
        break;
      }
      std::string_view name(entry->d_name, length);
      if (name != "." && name != "..") visit(context, entry->d_name, length, TypeOf(entry->d_type));
      at += entry->d_reclen;
    }
    if (readError != 0) break;
  }
  posixSyscalls.close(listFd);
  errno = readError;
  return readError == 0;
}

bool RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName) {
  if (posixSyscalls.renameat2(oldFd, oldName, newFd, newName, RENAME_NOREPLACE) == 0) return true;
  // A file system without the flag says so by EINVAL; an older kernel or
  // C library by ENOSYS or ENOTSUP.
  if (errno == EINVAL || errno == ENOTSUP) errno = ENOSYS;
  return false;
}

int OpenRegularFile(int folderFd, const char* name) {
  // The name resolved to its file without opening it, and that file examined.
  int pathFd = posixSyscalls.openat(folderFd, name, O_PATH | O_CLOEXEC, 0);
  if (pathFd < 0) return -1;
  struct stat found;
  int fd = -1;
  if (posixSyscalls.fstat(pathFd, &found) == 0) {
    if (!S_ISREG(found.st_mode)) {
      errno = EACCES;
    } else {
      // The very file examined, whatever the name stands for by now.
      char path[32];
      snprintf(path, sizeof path, "/proc/self/fd/%d", pathFd);
      fd = posixSyscalls.openat(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
      if (fd < 0 && errno == ENOENT) errno = ENOSYS;  // no /proc
    }
  }
  int error = errno;
  posixSyscalls.close(pathFd);
  errno = error;
  return fd;
}

int FormRenameAt2(int oldDirFd, const char* oldName, int newDirFd, const char* newName, unsigned flags) {
  return ::renameat2(oldDirFd, oldName, newDirFd, newName, flags);
}
ssize_t FormGetDents64(int fd, void* buffer, size_t size) { return ::getdents64(fd, buffer, size); }
int FormInotifyInit1(int flags) { return ::inotify_init1(flags); }
int FormInotifyAddWatch(int fd, const char* path, uint32_t mask) {
  return ::inotify_add_watch(fd, path, mask);
}
