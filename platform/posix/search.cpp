// SPDX-License-Identifier: MIT
// Find first and find next over one read of the folder: the matching names
// in the host's directory order. Find next returns the next of them that
// still exists, so renames and deletes made in between do not disturb it.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "../dos.h"
#include "../host/searches.h"
#include "errors.h"
#include "file_identity.h"
#include "host_folder.h"
#include "syscalls.h"
#include "watch.h"

namespace {

struct Search {
  HostFolder* folder;
  uint8_t attributes;
  std::vector<DosKey> matches;
  size_t next;
  DosFileIdentity found;  // of the last match, when stamps are asked for
};

Searches<Search> searches;

// The largest list of matches a search left behind, kept for the next
// search of a folder, so that a search asks for memory only where it finds
// more matches than every search before it. The restore's search of the held
// files comes at the run's peak of memory, and a search that failed there
// would leave every file held; it finds no more matches than the first look
// at the outbound found of *.WU? names, so it needs none.
std::vector<DosKey> spareMatches;

// One list is kept, never two: the smaller goes.
void GiveBack(std::vector<DosKey>* matches) {
  if (matches->capacity() > spareMatches.capacity()) matches->swap(spareMatches);
  std::vector<DosKey>().swap(*matches);
}

void TakeSpare(std::vector<DosKey>* matches) {
  GiveBack(matches);
  matches->swap(spareMatches);
}

// The modification time as DOS packs it, in local time: seconds in steps of
// two, years from 1980 to 2107; a time outside them is the nearest inside.
void PutStamp(DosFindData* area, time_t modified) {
  struct tm local;
  uint32_t time = 0, date = (1 << 5) | 1;  // 1980-01-01 00:00:00
  bool known = localtime_r(&modified, &local) != nullptr;
  if (known && local.tm_year + 1900 > 2107) {
    time = (23u << 11) | (59u << 5) | 29u;
    date = (127u << 9) | (12u << 5) | 31u;
  } else if (known && local.tm_year + 1900 >= 1980) {
    time = static_cast<uint32_t>(local.tm_hour << 11 | local.tm_min << 5 |
                                 (local.tm_sec > 59 ? 29 : local.tm_sec / 2));
    date = static_cast<uint32_t>((local.tm_year - 80) << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  }
  PutFoundStamp(area, static_cast<uint16_t>(time), static_cast<uint16_t>(date));
}

// False, with the error, when the match's stamp cannot be had, also when it
// is gone since the read: a flow file a mailer rewrites by delete and create
// still names files. A failed search is doubt: the run deletes nothing.
bool Fill(DosFindData* area, Search* search, const FolderEntry& entry) {
  memset(&search->found, 0, sizeof search->found);
  // A Unix file is never hidden or system; read-only shows when a delete is
  // tried, which keeps a search to one read of the folder.
  area->attribute = entry.kind == EntryKind::kFolder ? kDosDirectory : kDosArchive;
  memset(&area->stamp, 0, sizeof area->stamp);
  memset(area->name, 0, sizeof area->name);
  NameOf(entry.key, area->name);
  // No one file stands under a shared name: it has no stamp.
  if ((search->attributes & kDosWithStamp) == 0 || entry.kind == EntryKind::kShared) return true;
  char hostName[13];
  HostNameOf(entry, hostName);
  // The entry itself, and then, for a symbolic link, the file it stands for.
  struct stat status;
  int examined = posixSyscalls.fstatat(search->folder->fd, hostName, &status, AT_SYMLINK_NOFOLLOW);
  bool link = examined == 0 && S_ISLNK(status.st_mode);
  if (link) examined = posixSyscalls.fstatat(search->folder->fd, hostName, &status, 0);
  if (examined != 0) {
    // "Not found" would read as the end of the matches.
    return errno == ENOENT || errno == ENOTDIR ? Fail(kDosGeneralFailure) : FailWithErrno();
  }
  if (link || status.st_nlink > 1) WatchCannotHearEveryName();
  PutStamp(area, status.st_mtime);
  PutFoundSize(area, status.st_size < 0 ? 0 : static_cast<uint64_t>(status.st_size));
  PutIdentity(&search->found, IdentityOf(status));
  return true;
}

bool Advance(DosFindData* area, Search* search) {
  while (search->next < search->matches.size()) {
    const DosKey& key = search->matches[search->next++];
    const FolderEntry* entry = VisibleEntry(search->folder, key);
    // A search that asks for stamps is the run's list of the flow files,
    // each of which it must read: a name two host entries share is shown
    // there as a file, whose open fails, so that the run is in doubt rather
    // than pass over what the entries may name. Other searches list files
    // to rename, delete or report, which the run could not do to it.
    if (entry == nullptr && (search->attributes & kDosWithStamp) != 0)
      entry = SharedEntry(search->folder, key);
    bool allowed = entry != nullptr &&
                   (entry->kind == EntryKind::kFile || entry->kind == EntryKind::kShared ||
                    (entry->kind == EntryKind::kFolder && (search->attributes & kDosDirectory) != 0));
    if (allowed) {
      if (Fill(area, search, *entry)) return true;
      search->next = search->matches.size();
      return false;  // with the error of the status call
    }
  }
  // What an ended search held is given back before the next one.
  GiveBack(&search->matches);
  return Fail(kDosNoMoreFiles);
}

bool FindFirst(const char* pattern, uint8_t attributes) {
  DosFindData* transferArea = searches.transferArea;
  if (transferArea == nullptr) return Fail(kDosGeneralFailure);
  Search* search = SearchOf(&searches, transferArea, true);
  GiveBack(&search->matches);
  *search = Search{nullptr, attributes, {}, 0, {}};
  DosPath path = SplitDosPath(pattern);
  DosPattern parsed;
  if (!path.valid) return Fail(kDosPathNotFound);
  if (!ParseDosPattern(path.name, &parsed)) return Fail(kDosFileNotFound);
  search->folder = ResolveFolder(path.folder, path.rooted);
  if (search->folder == nullptr) return false;  // with its error
  DosKey key;
  if (HasWildcards(path.name)) {
    TakeSpare(&search->matches);
    if (!ReadFolder(search->folder, &parsed, &search->matches)) return false;
  } else if (KeyOf(path.name, &key)) {
    // One name is looked up in the index only: the run tests single names
    // (the held name of each file the sweep meets) right after a search read
    // the folder, and the sweep's deletes are judged by their own look-up.
    search->matches.push_back(key);
  }
  return Advance(transferArea, search);
}

}  // namespace

void DosSetTransferArea(DosFindData* area) { searches.transferArea = area; }

bool DosFindFirst(const char* pattern, uint8_t attributes) {
  return FailingOnNoMemory([&] { return FindFirst(pattern, attributes); });
}

void DosFoundIdentity(const DosFindData* area, DosFileIdentity* identity) {
  FoundIdentity(&searches, area, identity);
}

bool DosFindNext() {
  Search* search = SearchOf(&searches, searches.transferArea, false);
  if (search == nullptr) return Fail(kDosNoMoreFiles);
  return FailingOnNoMemory([&] { return Advance(searches.transferArea, search); });
}
