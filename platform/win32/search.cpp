// SPDX-License-Identifier: MIT
// Find first and find next over a snapshot: the real entries that match by
// the DOS rules, in the host's directory order, taken with one read of the
// folder. Find next returns the next of them that still exists, so renames
// and deletes made in between do not disturb the walk. Until the layer
// renames or deletes anything, it returns them as the read found them, as
// Windows' own find next answers from what it has read of the folder: a look
// by name costs a read of the whole folder under Wine, and a walk that only
// lists (the report, the first look at an outbound) would make one per file.
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "host_folder.h"
#include "syscalls.h"

namespace {

struct Search {
  std::string folder;
  uint8_t attributes;
  std::vector<HostEntry> matches;  // as the read found them
  bool listed;  // false for a search of one name, which only has its name
  uint64_t ownChangesAtRead;
  size_t next;
};

DosFindData* transferArea;
// One search per transfer area, as DOS keeps it in the area itself.
std::map<DosFindData*, Search> searches;

// The DOS date and time of the last write, in local time as DOS keeps it.
// Windows reports them with every match, so they are filled whether the
// search asks for them (kDosWithStamp) or not. A time DOS cannot show
// (before 1980, after 2107) gives zero for both.
void FillStamp(DosFindData* area, const FILETIME& lastWritten) {
  FILETIME local;
  WORD date = 0, time = 0;
  if (!win32Syscalls.FileTimeToLocalFileTime(&lastWritten, &local) ||
      !win32Syscalls.FileTimeToDosDateTime(&local, &date, &time)) {
    date = 0;
    time = 0;
  }
  area->time[0] = static_cast<uint8_t>(time);
  area->time[1] = static_cast<uint8_t>(time >> 8);
  area->date[0] = static_cast<uint8_t>(date);
  area->date[1] = static_cast<uint8_t>(date >> 8);
}

void Fill(DosFindData* area, const HostEntry& entry, const std::string& upperName) {
  area->attribute = entry.attributes;
  FillStamp(area, entry.lastWritten);
  for (int i = 0; i < 4; ++i) area->size[i] = static_cast<uint8_t>(entry.size >> (8 * i));
  memset(area->name, 0, sizeof area->name);
  memcpy(area->name, upperName.data(), upperName.size());
}

bool Advance(DosFindData* area, Search* search) {
  while (search->next < search->matches.size()) {
    const HostEntry& match = search->matches[search->next++];
    if (search->listed && OwnChanges() == search->ownChangesAtRead) {
      if (AllowedBy(search->attributes, match.attributes)) {
        Fill(area, match, UpperDosName(match.realName));
        return true;
      }
      continue;
    }
    HostFile file;
    if (LookUpFile(search->folder + match.realName, &file) && file.visible &&
        AllowedBy(search->attributes, file.entry.attributes)) {
      Fill(area, file.entry, file.upperName);
      return true;
    }
  }
  return Fail(kDosNoMoreFiles);
}

}  // namespace

void DosSetTransferArea(DosFindData* area) { transferArea = area; }

bool DosFindFirst(const char* pattern, uint8_t attributes) {
  if (transferArea == nullptr) return Fail(kDosGeneralFailure);
  searches.erase(transferArea);
  return FailingOnNoMemory([&] {
    HostPath path = SplitHostPath(pattern);
    DosPattern parsed;
    if (!ParseDosPattern(path.name, &parsed)) return Fail(kDosFileNotFound);

    Search search{path.folder, attributes, {}, false, OwnChanges(), 0};
    if (!HasWildcards(path.name)) {
      // One name: a look-up of it, not a read of the folder.
      HostEntry named{};
      named.realName = path.name;
      search.matches.push_back(std::move(named));
    } else {
      std::vector<HostEntry> entries;
      if (!ListFolder(path.folder, &entries)) return false;  // with the error of the listing
      search.listed = true;
      for (HostEntry& entry : entries)
        if (MatchesDosPattern(parsed, UpperDosName(entry.realName))) search.matches.push_back(std::move(entry));
    }
    Search& started = searches[transferArea] = std::move(search);
    return Advance(transferArea, &started);
  });
}

bool DosFindNext() {
  auto search = searches.find(transferArea);
  if (search == searches.end()) return Fail(kDosNoMoreFiles);
  if (FailingOnNoMemory([&] { return Advance(transferArea, &search->second); })) return true;
  searches.erase(search);
  return false;
}
