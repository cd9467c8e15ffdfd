// SPDX-License-Identifier: MIT
// Which files a run may delete, told by their time stamps.
//
// At DosFixDeletableFiles one read of the folder records, for each name,
// the file's creation time, last-write time and size, all of which Windows
// reports with every entry of a search; a later delete in that folder looks
// the name up afresh (LookUpFile) and goes ahead only when all three are
// still the same. No file is opened and no call is added to a delete.
//
// Why the creation time alone would not do: NTFS and FAT "tunnel" a name.
// A file created or renamed under a name that was deleted or renamed away
// less than 15 seconds before takes over the old file's creation time (and
// short name), so a mailer that sends X.WUX and queues a new X.WUX at once
// makes a new file that looks as old as the one it replaces. The last-write
// time is not tunnelled: a file written after the record has a last-write
// time after it, one moved in keeps the last-write time of its own writing,
// and either matches the recorded one only by coincidence to the tick of
// the clock (2 seconds on FAT). A file that stood there but was written to
// since fails the test as well: its writer is still at work, and the file is
// left for the next run, as a new one is.
#include "deletable_files.h"

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "../dos.h"
#include "../host/dos_names.h"
#include "errors.h"

namespace {

struct Stamp {
  FILETIME created;
  FILETIME lastWritten;
  uint32_t size;
};

bool fixed;                         // DosFixDeletableFiles was called
char fixedFolder[kDosNameCapacity];  // its folder, as the program names it
bool recorded;                      // the record below was taken in full
std::map<std::string, Stamp> present;  // by upper-case name

bool SameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

bool InFixedFolder(const HostFile& file) {
  return fixed && EqualIgnoringCase(file.path.folder, fixedFolder);
}

}  // namespace

void DosFixDeletableFiles(const char* folder) {
  size_t length = strlen(folder);
  // No name in a folder this long reaches Windows at all.
  if (length >= sizeof fixedFolder) return;
  memcpy(fixedFolder, folder, length + 1);
  fixed = true;
  recorded = false;
  present.clear();
  try {
    std::vector<HostEntry> entries;
    // A folder that cannot be read now holds nothing the run may delete.
    if (ListFolder(fixedFolder, &entries))
      for (const HostEntry& entry : entries)
        present[UpperDosName(entry.realName)] = Stamp{entry.created, entry.lastWritten, entry.size};
    recorded = true;
  } catch (const std::bad_alloc&) {
    // Without a full record no delete there can be judged; each fails.
    present.clear();
  }
}

bool MayDelete(const HostFile& file) {
  if (!InFixedFolder(file)) return true;
  if (!recorded) return Fail(kDosInsufficientMemory);
  auto stamp = present.find(file.upperName);
  if (stamp == present.end() || !SameTime(stamp->second.created, file.entry.created) ||
      !SameTime(stamp->second.lastWritten, file.entry.lastWritten) ||
      stamp->second.size != file.entry.size)
    return Fail(kDosSharingViolation);
  return true;
}

void ForgetDeletable(const HostFile& file) {
  if (InFixedFolder(file)) present.erase(file.upperName);
}
