// Find first and find next over a snapshot of the folder: the matching names
// in the host's directory order, taken with one read of the folder. Find next
// returns the next of them that still exists, so renames and deletes made in
// between do not disturb the walk.
#include <string.h>

#include <string>
#include <vector>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "host_folder.h"

namespace {

struct Search {
  DosFindData* area;
  HostFolder* folder;
  uint8_t attributes;
  std::vector<ShortName> matches;
  size_t next;
  bool active;
};

DosFindData* transferArea;
// One search per transfer area, as DOS keeps it in the area itself. A run
// uses a handful of areas, so a short list serves; a search that ends keeps
// its room for the next one in the same area.
std::vector<Search> searches;

Search* SearchOf(DosFindData* area, bool create) {
  for (Search& search : searches)
    if (search.area == area) return &search;
  if (!create) return nullptr;
  searches.push_back(Search{area, nullptr, 0, {}, 0, false});
  return &searches.back();
}

bool Allowed(const FolderEntry& entry, uint8_t attributes) {
  if (entry.kind == EntryKind::kFolder) return (attributes & kDosDirectory) != 0;
  return entry.kind == EntryKind::kFile;
}

void Fill(DosFindData* area, const ShortName& upperName, const FolderEntry& entry) {
  // A Unix file is never hidden or system; read-only shows when a delete
  // is tried, which keeps a search to one read of the folder.
  area->attribute = entry.kind == EntryKind::kFolder ? kDosDirectory : kDosArchive;
  memset(area->time, 0, sizeof area->time);
  memset(area->date, 0, sizeof area->date);
  memset(area->size, 0, sizeof area->size);
  memset(area->name, 0, sizeof area->name);
  memcpy(area->name, upperName.text, upperName.length);
}

bool Advance(DosFindData* area, Search* search) {
  while (search->next < search->matches.size()) {
    const ShortName& name = search->matches[search->next++];
    const FolderEntry* entry = VisibleEntry(search->folder, name.view());
    if (entry != nullptr && Allowed(*entry, search->attributes)) {
      Fill(area, name, *entry);
      // The caller works on this file first; by the time it asks for the
      // next one, that entry is at hand.
      if (search->next < search->matches.size())
        search->folder->index.Prefetch(search->matches[search->next].view());
      return true;
    }
  }
  search->active = false;
  return Fail(kDosNoMoreFiles);
}

}  // namespace

void DosSetTransferArea(DosFindData* area) { transferArea = area; }

bool DosFindFirst(const char* pattern, uint8_t attributes) {
  if (transferArea == nullptr) return Fail(kDosGeneralFailure);
  Search* search = SearchOf(transferArea, true);
  search->active = false;
  search->matches.clear();
  search->next = 0;
  DosPath path = SplitDosPath(pattern);
  DosPattern parsed;
  if (!path.valid) return Fail(kDosPathNotFound);
  if (!ParseDosPattern(path.name, &parsed)) return Fail(kDosFileNotFound);
  HostFolder* folder = ResolveFolder(path.folder, path.rooted);
  if (folder == nullptr) return Fail(kDosPathNotFound);

  search->folder = folder;
  search->attributes = attributes;
  if (!HasWildcards(path.name)) {
    // One name: a look-up in the index, not a read of the folder.
    search->matches.push_back(UpperShortName(path.name));
  } else if (!ReadFolder(folder, &parsed, &search->matches)) {
    return false;  // with the error of the read
  }
  search->active = true;
  return Advance(transferArea, search);
}

bool DosFindNext() {
  Search* search = SearchOf(transferArea, false);
  if (search == nullptr || !search->active) return Fail(kDosNoMoreFiles);
  return Advance(transferArea, search);
}
