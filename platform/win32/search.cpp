// SPDX-License-Identifier: MIT
// Find first and find next over a snapshot: the real names that match by the
// DOS rules, in the host's directory order, taken with one read of the
// folder. Find next returns the next of them that still exists, so renames
// and deletes made in between do not disturb the walk.
#include <string.h>

#include <string>
#include <vector>

#include "../dos.h"
#include "../host/dos_names.h"
#include "../host/searches.h"
#include "errors.h"
#include "file_watch.h"
#include "host_folder.h"
#include "syscalls.h"

namespace {

struct Search {
  std::string folder;
  uint8_t attributes;
  std::vector<std::string> matches;  // real names
  // Of each match, as the read of the folder found it; empty for a search
  // of one name, which reads no folder.
  std::vector<uint8_t> listedAttributes;
  size_t next;
  DosFileIdentity found;  // of the last match, when stamps are asked for
};

Searches<Search> searches;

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
  PutFoundStamp(area, time, date);
}

void Fill(DosFindData* area, const HostFile& file) {
  area->attribute = file.entry.attributes;
  FillStamp(area, file.entry.lastWritten);
  PutFoundSize(area, file.entry.size);
  PutFoundName(area, file.upperName);
}

// The file's identity by a handle: a file renamed onto the name has another
// index, one rewritten a later change time, whatever its DOS stamp.
// Windows gives the index only through a handle, so the file is opened for
// its attributes only (with backup semantics, which let a folder be opened,
// for a search asked to stamp folders too); only flow files are stamped, and
// they are few. Where the file system keeps no change time the rest still
// tells a replaced file. False, with the error, when the file cannot be
// opened (gone since the folder was read: a mailer may rewrite its flow file
// by delete and create, so that is doubt, as a flow file that cannot be
// opened is).
bool FillIdentity(DosFileIdentity* identity, const HostFile& file) {
  memset(identity, 0, sizeof *identity);
  HandleInformation handle;
  if (!InformationByHandle(RealPath(file).c_str(), FILE_FLAG_BACKUP_SEMANTICS, &handle)) {
    DWORD error = GetLastError();
    // "Not found" would read as the end of the matches.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Fail(kDosGeneralFailure);
    return FailWithWin32Error(error);
  }
  // A write through another name of the file goes by a name the watch does
  // not hear, or in another folder: such a file counts as changed at every
  // look.
  if (handle.file.nNumberOfLinks > 1 || file.entry.reparsePoint) WatchCannotHearEveryName();
  const FileIdentity found = IdentityOf(handle);
  static_assert(sizeof found <= sizeof identity->bytes, "the record fits the identity");
  memcpy(identity->bytes, &found, sizeof found);
  return true;
}

// Whether a match that the folder read found, but that no look-up by its
// name reaches, is shown all the same, as a file whose open fails. A name
// too long for the host's path limit is shown by every search, as the Unix
// layer, which searches a folder it holds open, shows it: the run can do
// nothing with it, so it deletes nothing it may name and reports it. A name
// Windows answers with another entry (a device) is shown only by a search
// that asks for stamps, the run's list of flow files, each of which it must
// read: its open fails, so the run is in doubt rather than pass over what it
// may name. The other searches pass over it, as the Unix layer passes over
// a name two host entries share.
bool ShowsUnreached(const Search& search, bool tooLong, const HostFile& file) {
  if (search.listedAttributes.empty()) return false;  // no folder read
  const uint8_t listed = search.listedAttributes[search.next - 1];
  if (!AllowedBy(search.attributes, listed)) return false;
  return tooLong || (file.answeredByOther && (search.attributes & kDosWithStamp) != 0);
}

// Such a match as the folder read found it. It has no identity: it is never
// opened, not even for its attributes (a device's open can hang up a modem).
void FillUnreached(DosFindData* area, const Search& search) {
  const std::string& realName = search.matches[search.next - 1];
  area->attribute = search.listedAttributes[search.next - 1];
  memset(&area->stamp, 0, sizeof area->stamp);
  PutFoundName(area, UpperDosName(realName));
}

// What an ended or failed search held is given back at once; it has no
// match left, and no identity.
bool EndSearch(Search* search) {
  std::vector<std::string>().swap(search->matches);
  std::vector<uint8_t>().swap(search->listedAttributes);
  search->next = 0;
  search->found = {};
  return false;
}

bool Advance(DosFindData* area, Search* search) {
  while (search->next < search->matches.size()) {
    const std::string name = search->folder + search->matches[search->next++];
    HostFile file;
    const bool tooLong = name.size() >= kDosNameCapacity;
    const bool looked = !tooLong && LookUpFile(name, &file);
    memset(&search->found, 0, sizeof search->found);
    if (looked && file.visible && AllowedBy(search->attributes, file.entry.attributes)) {
      Fill(area, file);
      if ((search->attributes & kDosWithStamp) != 0 && !FillIdentity(&search->found, file)) {
        search->next = search->matches.size();  // the search has failed
        return false;
      }
      return true;
    }
    if ((tooLong || looked) && ShowsUnreached(*search, tooLong, file)) {
      FillUnreached(area, *search);
      return true;
    }
  }
  return Fail(kDosNoMoreFiles);
}

}  // namespace

void DosSetTransferArea(DosFindData* area) { searches.transferArea = area; }

bool DosFindFirst(const char* pattern, uint8_t attributes) {
  DosFindData* transferArea = searches.transferArea;
  if (transferArea == nullptr) return Fail(kDosGeneralFailure);
  return FailingOnNoMemory([&] {
    Search* search = SearchOf(&searches, transferArea, true);
    EndSearch(search);
    HostPath path = SplitHostPath(pattern);
    DosPattern parsed;
    if (!ParseDosPattern(path.name, &parsed)) return Fail(kDosFileNotFound);

    Search started{path.folder, attributes, {}, {}, 0, {}};
    if (!HasWildcards(path.name)) {
      // One name: a look-up of it, not a read of the folder.
      started.matches.push_back(path.name);
    } else {
      std::vector<HostEntry> entries;
      if (!ListFolder(path.folder, &entries)) return false;  // with the error of the listing
      for (HostEntry& entry : entries)
        if (MatchesDosPattern(parsed, entry.realName)) {
          started.matches.push_back(std::move(entry.realName));
          started.listedAttributes.push_back(entry.attributes);
        }
    }
    *search = std::move(started);
    return Advance(transferArea, search);
  });
}

void DosFoundIdentity(const DosFindData* area, DosFileIdentity* identity) {
  FoundIdentity(&searches, area, identity);
}

bool DosFindNext() {
  Search* search = SearchOf(&searches, searches.transferArea, false);
  if (search == nullptr) return Fail(kDosNoMoreFiles);
  if (FailingOnNoMemory([&] { return Advance(searches.transferArea, search); })) return true;
  return EndSearch(search);  // with the error
}
