// SPDX-License-Identifier: MIT
// The Linux form: getdents64, RENAME_NOREPLACE and an inotify watch.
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

#include "../dos.h"
#include "../host/dos_names.h"
#include "../host/no_memory.h"
#include "form.h"
#include "host_folder.h"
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

// The watch on the flow files, so a look costs one read, not a search. It
// is not told of deletes (the run's own would fill its queue), and cannot
// hear of a flow file written through another of its names, here or in
// another folder: a flow file that has one says "changed" (see form.h).
namespace {

const uint32_t kHeard = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;
// A folder with fewer host entries at its last read is searched at every
// look: ending a watch waits for the kernel to let go of it, which costs
// more than those searches.
enum : size_t { kLeastEntriesWatched = 1500 };

int watchFd = -1;
bool changed = true;  // until a watch stands, any change may have come
DosPattern watched;
const HostFolder* watchedFolder;

void EndWatch() {
  if (watchFd >= 0) posixSyscalls.close(watchFd);
  watchFd = -1;
  changed = true;
}

bool StartWatch(const char* pattern) {
  DosPath path = SplitDosPath(pattern);
  if (!path.valid || !ParseDosPattern(path.name, &watched)) return true;
  HostFolder* folder = ResolveFolder(path.folder, path.rooted);
  if (folder == nullptr || folder->listed < kLeastEntriesWatched) return true;
  int fd = posixSyscalls.inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return true;
  // The folder as the layer holds it open, whatever path led there.
  char folderPath[32];
  snprintf(folderPath, sizeof folderPath, "/proc/self/fd/%d", folder->fd);
  if (posixSyscalls.inotify_add_watch(fd, folderPath, kHeard) < 0) {
    posixSyscalls.close(fd);
    return true;
  }
  watchFd = fd;
  watchedFolder = folder;
  changed = false;
  return true;
}

// A watch of the same files whose folder is still watched starts again by
// forgetting what it heard so far, lost events too: adding a watch to a large folder, and
// ending one, each cost more than the rest of a look.
bool RestartWatch(const char* pattern) {
  DosPath path = SplitDosPath(pattern);
  DosPattern asked;
  if (watchFd < 0 || !path.valid || !ParseDosPattern(path.name, &asked) ||
      memcmp(asked.bytes, watched.bytes, sizeof asked.bytes) != 0 ||
      ResolveFolder(path.folder, path.rooted) != watchedFolder)
    return false;
  alignas(struct inotify_event) char heard[4096];
  for (;;) {
    ssize_t got = posixSyscalls.read(watchFd, heard, sizeof heard);
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) return false;
    for (ssize_t at = 0; at < got;) {
      const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(heard + at);
      // Events lost before now do not matter to a watch that starts now;
      // one whose folder went hears nothing more.
      if ((event->mask & (IN_IGNORED | IN_UNMOUNT)) != 0) return false;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  changed = false;
  return true;
}

// Sets `changed` when anything heard matters, or the watch cannot tell any
// more (it lost events, or its folder went).
bool Listen() {
  alignas(struct inotify_event) char heard[4096];
  while (!changed) {
    ssize_t got = posixSyscalls.read(watchFd, heard, sizeof heard);
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) changed = true;
    for (ssize_t at = 0; at < got && !changed;) {
      const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(heard + at);
      if ((event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT)) != 0 || event->len == 0 ||
          MatchesDosPattern(watched, std::string_view(event->name, strnlen(event->name, event->len))))
        changed = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
  return true;
}

}  // namespace

void WatchCannotHearEveryName() { changed = true; }

void DosWatchFiles(const char* pattern) {
  // Without memory to resolve the folder there is no watch: every look searches.
  if (pattern[0] != '\0' && FailingOnNoMemory([&] { return RestartWatch(pattern); })) return;
  EndWatch();
  if (pattern[0] != '\0') FailingOnNoMemory([&] { return StartWatch(pattern); });
}

bool DosWatchedFilesChanged() {
  if (!changed && !FailingOnNoMemory(Listen)) changed = true;
  return changed;
}
