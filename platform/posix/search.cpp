// SPDX-License-Identifier: MIT
// Find first and find next over a snapshot of the folder: the matching names
// in the host's directory order, taken with one read of the folder. Find next
// returns the next of them that still exists, so renames and deletes made in
// between do not disturb the walk.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include <vector>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "host_folder.h"
#include "syscalls.h"

namespace {

struct Search {
  DosFindData* area;
  HostFolder* folder;
  uint8_t attributes;
  std::vector<DosKey> matches;
  size_t next;
  bool active;
  DosFileIdentity found;  // of the last match, when stamps are asked for
};

DosFindData* transferArea;
// One search per transfer area, as DOS keeps it in the area itself. A run
// uses a handful of areas; an area whose search has ended gives up its
// place when needed.
enum : size_t { kSearchAreas = 8 };
Search searches[kSearchAreas];

Search* SearchOf(DosFindData* area, bool create) {
  for (Search& search : searches)
    if (search.area == area && area != nullptr) return &search;
  if (!create) return nullptr;
  for (Search& search : searches) {
    if (search.area == nullptr || !search.active) {
      search.area = area;
      search.active = false;
      return &search;
    }
  }
  return nullptr;
}

bool Allowed(const FolderEntry& entry, uint8_t attributes) {
  if (entry.kind == EntryKind::kFolder) return (attributes & kDosDirectory) != 0;
  return entry.kind == EntryKind::kFile;
}

void PutWord(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The modification time as DOS packs it, in local time: seconds in steps of
// two, and years from 1980 to 2107; a time outside those years is the
// nearest one inside.
void PutStamp(DosFindData* area, time_t modified) {
  struct tm local;
  uint32_t time = 0, date = (0 << 9) | (1 << 5) | 1;  // 1980-01-01 00:00:00
  if (localtime_r(&modified, &local) != nullptr) {
    int year = local.tm_year + 1900;
    if (year > 2107) {
      time = (23u << 11) | (59u << 5) | 29u;
      date = (127u << 9) | (12u << 5) | 31u;
    } else if (year >= 1980) {
      time = (static_cast<uint32_t>(local.tm_hour) << 11) | (static_cast<uint32_t>(local.tm_min) << 5) |
             static_cast<uint32_t>(local.tm_sec > 59 ? 29 : local.tm_sec / 2);
      date = (static_cast<uint32_t>(year - 1980) << 9) | (static_cast<uint32_t>(local.tm_mon + 1) << 5) |
             static_cast<uint32_t>(local.tm_mday);
    }
  }
  PutWord(area->time, time, 2);
  PutWord(area->date, date, 2);
}

// What tells the file of one status call from any other file, or from
// itself changed: the one file on its device under that inode, and its size
// and times to the nanosecond. A file renamed onto the name has another
// inode; one rewritten has a later change time, whatever its DOS stamp.
void PutIdentity(DosFileIdentity* identity, const struct stat& status) {
  int64_t fields[] = {
      static_cast<int64_t>(status.st_dev),
      static_cast<int64_t>(status.st_ino),
      static_cast<int64_t>(status.st_size),
      static_cast<int64_t>(status.st_mtim.tv_sec),
      static_cast<int64_t>(status.st_ctim.tv_sec),
      // A count of nanoseconds fits in 32 bits.
      static_cast<int64_t>(status.st_mtim.tv_nsec) << 32 | status.st_ctim.tv_nsec,
  };
  static_assert(sizeof fields == sizeof identity->bytes, "the fields fill the identity");
  memcpy(identity->bytes, fields, sizeof fields);
}

// False, with the error set, when the search must fail: the match's stamp
// cannot be had. That includes a match gone since the read: a search that
// asks for stamps reads flow files, and a mailer rewrites one by delete and
// create, so one missing for a moment still names files. Passed over, it
// would leave them unprotected; as a failed search it is doubt, and the run
// deletes nothing.
bool Fill(DosFindData* area, HostFolder* folder, const FolderEntry& entry, uint8_t attributes,
          DosFileIdentity* found) {
  memset(found, 0, sizeof *found);
  // A Unix file is never hidden or system; read-only shows when a delete
  // is tried, which keeps a search to one read of the folder.
  area->attribute = entry.kind == EntryKind::kFolder ? kDosDirectory : kDosArchive;
  memset(area->time, 0, sizeof area->time);
  memset(area->date, 0, sizeof area->date);
  memset(area->size, 0, sizeof area->size);
  memset(area->name, 0, sizeof area->name);
  NameOf(entry.key, area->name);
  if ((attributes & kDosWithStamp) == 0) return true;
  // One fstatat per match, following a link to the file it stands for.
  char hostName[13];
  HostNameOf(entry, hostName);
  struct stat status;
  if (posixSyscalls.fstatat(folder->fd, hostName, &status, 0) != 0) {
    // "Not found" would read as the end of the matches.
    if (errno == ENOENT || errno == ENOTDIR) return Fail(kDosGeneralFailure);
    return FailWithErrno();
  }
  PutStamp(area, status.st_mtime);
  uint64_t size = status.st_size < 0 ? 0 : static_cast<uint64_t>(status.st_size);
  PutWord(area->size, size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size), 4);
  PutIdentity(found, status);
  return true;
}

bool Advance(DosFindData* area, Search* search) {
  while (search->next < search->matches.size()) {
    const FolderEntry* entry = VisibleEntry(search->folder, search->matches[search->next++]);
    if (entry != nullptr && Allowed(*entry, search->attributes)) {
      if (Fill(area, search->folder, *entry, search->attributes, &search->found)) return true;
      search->active = false;
      return false;  // with the error of the status call
    }
  }
  // What an ended search held is given back, so that the next search does
  // not come on top of it.
  search->active = false;
  std::vector<DosKey>().swap(search->matches);
  return Fail(kDosNoMoreFiles);
}

bool FindFirst(const char* pattern, uint8_t attributes) {
  if (transferArea == nullptr) return Fail(kDosGeneralFailure);
  Search* search = SearchOf(transferArea, true);
  if (search == nullptr) return FailForMemory();  // every search still going on
  search->active = false;
  std::vector<DosKey>().swap(search->matches);
  search->next = 0;
  memset(&search->found, 0, sizeof search->found);
  DosPath path = SplitDosPath(pattern);
  DosPattern parsed;
  if (!path.valid) return Fail(kDosPathNotFound);
  if (!ParseDosPattern(path.name, &parsed)) return Fail(kDosFileNotFound);
  HostFolder* folder = ResolveFolder(path.folder, path.rooted);
  if (folder == nullptr) return false;  // with its error

  search->folder = folder;
  search->attributes = attributes;
  if (!HasWildcards(path.name)) {
    // One name: a look-up in the index, not a read of the folder. A name
    // the index lacks is not asked of the host here, unlike a rename, open
    // or delete: the run tests single names right after a search has read
    // the folder (the held name of each file the sweep meets), where a miss
    // is the rule, and the sweep's deletes are judged by their own look-up.
    DosKey key;
    if (KeyOf(path.name, &key)) search->matches.push_back(key);
  } else if (!ReadFolder(folder, &parsed, &search->matches)) {
    return false;  // with the error of the read
  }
  search->active = true;
  return Advance(transferArea, search);
}

}  // namespace

void DosSetTransferArea(DosFindData* area) { transferArea = area; }

bool DosFindFirst(const char* pattern, uint8_t attributes) {
  return FailingOnNoMemory([&] { return FindFirst(pattern, attributes); });
}

void DosFoundIdentity(const DosFindData* area, DosFileIdentity* identity) {
  Search* search = SearchOf(const_cast<DosFindData*>(area), false);
  if (search == nullptr)
    memset(identity, 0, sizeof *identity);
  else
    *identity = search->found;
}

bool DosFindNext() {
  Search* search = SearchOf(transferArea, false);
  if (search == nullptr || !search->active) return Fail(kDosNoMoreFiles);
  return FailingOnNoMemory([&] { return Advance(transferArea, search); });
}
