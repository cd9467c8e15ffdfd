// SPDX-License-Identifier: MIT
// The Linux form's watch on the flow files: an inotify watch of their
// folder, so a look costs one read, not a search. It is not told of deletes
// (the run's own would fill its queue), and cannot hear of a flow file
// written through another of its names, here or in another folder: a flow
// file that has one says "changed" (see watch.h).
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "../dos.h"
#include "../host/dos_names.h"
#include "../host/no_memory.h"
#include "host_folder.h"
#include "syscalls.h"
#include "watch.h"

namespace {

const uint32_t kHeard = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;
// A folder with fewer host entries at its last read is searched at every
// look: ending a watch waits for the kernel to let go of it, which costs
// more than those searches.
enum : size_t { kLeastEntriesWatched = 1500 };

int watchFd = -1;
bool changed = true;  // until a watch stands, any change may have come
DosPattern watched;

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
  EndWatch();
  // Without memory to resolve the folder there is no watch: every look searches.
  if (pattern[0] != '\0') FailingOnNoMemory([&] { return StartWatch(pattern); });
}

bool DosWatchedFilesChanged() {
  if (!changed && !FailingOnNoMemory(Listen)) changed = true;
  return changed;
}
