// SPDX-License-Identifier: MIT
// The watch on the flow files: an inotify watch on their folder. Asking it
// costs one read that finds nothing, where a search would read the whole
// folder again.
//
// The watch hears of a file created in the folder, written, touched or
// renamed into it, under a name that matches the pattern. It does not hear
// of the run's own deletes (IN_DELETE is not asked for, so those do not
// fill its queue), and a file that only goes away names nothing more. What
// it cannot hear: a flow file written through a name in another folder (a
// hard link, the target of a symbolic link); the host reports that change
// to the other folder.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/inotify.h>

#include <new>
#include <string_view>

#include "../dos.h"
#include "../host/dos_names.h"
#include "host_folder.h"
#include "syscalls.h"

namespace {

const uint32_t kHeard = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR;

int watchFd = -1;
// Until a watch stands, any change may have come.
bool changed = true;
DosPattern watched;

// Whether a change to the host entry `name` changes what a search of the
// pattern shows.
bool Matters(const char* name, uint32_t length) {
  return ShownByPattern(watched, std::string_view(name, strnlen(name, length)));
}

void EndWatch() {
  if (watchFd >= 0) posixSyscalls.close(watchFd);
  watchFd = -1;
  changed = true;
}

void StartWatch(const char* pattern) {
  DosPath path = SplitDosPath(pattern);
  if (!path.valid || !ParseDosPattern(path.name, &watched)) return;
  HostFolder* folder = ResolveFolder(path.folder, path.rooted);
  if (folder == nullptr) return;
  int fd = posixSyscalls.inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd < 0) return;
  // The folder as the layer holds it open, whatever path led there.
  char folderPath[32];
  snprintf(folderPath, sizeof folderPath, "/proc/self/fd/%d", folder->fd);
  if (posixSyscalls.inotify_add_watch(fd, folderPath, kHeard) < 0) {
    posixSyscalls.close(fd);
    return;
  }
  watchFd = fd;
  changed = false;
}

// Takes in what the watch heard; sets `changed` when any of it matters, or
// when the watch cannot tell any more (it lost events, or its folder went).
void Listen() {
  alignas(struct inotify_event) char heard[4096];
  while (!changed) {
    ssize_t got = posixSyscalls.read(watchFd, heard, sizeof heard);
    if (got < 0 && errno == EAGAIN) return;
    if (got <= 0) {
      changed = true;
      return;
    }
    for (ssize_t at = 0; at < got && !changed;) {
      const struct inotify_event* event = reinterpret_cast<const struct inotify_event*>(heard + at);
      if ((event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT)) != 0 || event->len == 0 ||
          Matters(event->name, event->len))
        changed = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
  }
}

}  // namespace

void DosWatchFiles(const char* pattern) {
  EndWatch();
  if (pattern[0] == '\0') return;
  try {
    StartWatch(pattern);
  } catch (const std::bad_alloc&) {
    // No memory to resolve the folder: no watch, so every look searches.
  }
}

bool DosWatchedFilesChanged() {
  try {
    if (!changed) Listen();
  } catch (const std::bad_alloc&) {
    changed = true;
  }
  return changed;
}
