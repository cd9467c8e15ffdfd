// Find first and find next over a snapshot of the folder: the matching names
// in the host's directory order, taken with one read of the folder. Find next
// returns the next of them that still exists, so renames and deletes made in
// between do not disturb the walk.
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "host_folder.h"

namespace {

struct Search {
  HostFolder* folder;
  uint8_t attributes;
  std::vector<std::string> matches;
  size_t next;
};

DosFindData* transferArea;
// One search per transfer area, as DOS keeps it in the area itself.
std::map<DosFindData*, Search> searches;

bool Allowed(const FolderEntry& entry, uint8_t attributes) {
  if (entry.kind == EntryKind::kFolder) return (attributes & kDosDirectory) != 0;
  return entry.kind == EntryKind::kFile;
}

void Fill(DosFindData* area, const std::string& upperName, const FolderEntry& entry) {
  // A Unix file is never hidden or system; read-only shows when a delete
  // is tried, which keeps a search to one read of the folder.
  area->attribute = entry.kind == EntryKind::kFolder ? kDosDirectory : kDosArchive;
  memset(area->time, 0, sizeof area->time);
  memset(area->date, 0, sizeof area->date);
  memset(area->size, 0, sizeof area->size);
  memset(area->name, 0, sizeof area->name);
  memcpy(area->name, upperName.data(), upperName.size());
}

bool Advance(DosFindData* area, Search* search) {
  while (search->next < search->matches.size()) {
    const std::string& name = search->matches[search->next++];
    const FolderEntry* entry = VisibleEntry(search->folder, name);
    if (entry != nullptr && Allowed(*entry, search->attributes)) {
      Fill(area, name, *entry);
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
  DosPath path = SplitDosPath(pattern);
  DosPattern parsed;
  if (!path.valid) return Fail(kDosPathNotFound);
  if (!ParseDosPattern(path.name, &parsed)) return Fail(kDosFileNotFound);
  HostFolder* folder = ResolveFolder(path.folder, path.rooted);
  if (folder == nullptr) return Fail(kDosPathNotFound);

  Search search{folder, attributes, {}, 0};
  if (!HasWildcards(path.name)) {
    // One name: a look-up in the index, not a read of the folder.
    search.matches.push_back(UpperDosName(path.name));
  } else {
    std::vector<std::string> names;
    if (!ReadFolder(folder, &names)) return false;  // with the error of the read
    for (std::string& name : names)
      if (MatchesDosPattern(parsed, name)) search.matches.push_back(std::move(name));
  }
  Search& started = searches[transferArea] = std::move(search);
  return Advance(transferArea, &started);
}

bool DosFindNext() {
  auto search = searches.find(transferArea);
  if (search == searches.end()) return Fail(kDosNoMoreFiles);
  if (Advance(transferArea, &search->second)) return true;
  searches.erase(search);
  return false;
}
