// SPDX-License-Identifier: MIT
// Which files a run may delete: the very files that stood in the folder
// under their names when DosFixDeletableFiles was called, told by their
// identity and their time stamps.
//
// At DosFixDeletableFiles one read of the folder records, for each name,
// the file's index (its number on its volume), its change time, its
// creation time, last-write time and size; Windows reports all of them with
// every entry of a folder read through NtQueryDirectoryFile. A later delete
// in that folder looks the name up afresh (LookUpFile) and compares the
// stamps, then opens the file for its attributes only and compares its
// index and change time, and goes ahead only when all are still the same.
//
// Why the index: it tells one file from another under one name, where
// stamps may agree by chance. Why the change time: the index stays with a
// file that is renamed away and back (another run restoring this run's held
// files as its own, under a name this run recorded), and the file systems
// that keep a change time set it at every rename, every new link and every
// write, so a file that took its name again after the record, or was made
// under it, has a later one. A file that stood there but changed since
// fails the test as well, and is left for the next run, as a new one is.
//
// Why the stamps too: wherever the folder cannot be read that way (the
// record then comes from FindFirstFileA, which gives no identity), and on
// file systems that keep neither an index nor a change time, they are all
// there is; on Windows 2000, whose folder reads give no index, they stand
// beside the change time. NTFS and FAT "tunnel" a name: a file created or
// renamed under a name that was deleted or renamed away less than 15 seconds
// before takes over the old file's creation time (and short name), so a
// mailer that sends X.WUX and queues a new X.WUX at once makes a new file
// that looks as old as the one it replaces. The last-write time is not
// tunnelled: a file written after the record has a last-write time after it,
// one moved in keeps the last-write time of its own writing, and either
// matches the recorded one only by coincidence to the tick of the clock (2
// seconds on FAT).
//
// What stays open: a file put under the name between the comparison and
// the delete, which goes by name (DeleteFileA), not through the handle that
// was judged.
#include "deletable_files.h"

#include <stddef.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "../dos.h"
#include "../host/deletable_snapshot.h"
#include "../host/dos_names.h"
#include "errors.h"
#include "syscalls.h"

namespace {

DeletableSnapshot snapshot;
char fixedFolder[kDosNameCapacity];  // its folder, as the program names it
// By upper-case name; a read without ids records no index and change time.
std::map<std::string, FileIdentity> records;

bool Judges(const HostFile& file) {
  return snapshot.state != DeletableSnapshot::kNone &&
         EqualIgnoringCase(file.path.folder, fixedFolder) && Judges(snapshot, file.upperName);
}

FILETIME FileTimeOf(const LARGE_INTEGER& time) {
  FILETIME result;
  result.dwLowDateTime = static_cast<DWORD>(time.QuadPart);
  result.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(time.QuadPart) >> 32);
  return result;
}

const NTSTATUS kNoMoreFiles = static_cast<NTSTATUS>(0x80000006L);
const NTSTATUS kInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003L);
const NTSTATUS kNotImplemented = static_cast<NTSTATUS>(0xC0000002L);
const NTSTATUS kInvalidParameter = static_cast<NTSTATUS>(0xC000000DL);
const NTSTATUS kNotSupported = static_cast<NTSTATUS>(0xC00000BBL);

// What a file system or a Windows version answers for a kind of folder
// read it does not know.
bool UnknownKind(NTSTATUS result) {
  return result == kInvalidInfoClass || result == kNotImplemented || result == kInvalidParameter ||
         result == kNotSupported;
}

// One entry of a folder read: both kinds of read give the same fields up to
// the short name; only the one with ids has the index.
void RecordEntry(const FILE_BOTH_DIR_INFORMATION& entry, uint64_t index, const WCHAR* name) {
  // The name as the ANSI calls give it, which are what LookUpFile uses; a
  // name the code page cannot show is no DOS name.
  char ansi[16];
  BOOL lossy = FALSE;
  int length = win32Syscalls.WideCharToMultiByte(CP_ACP, 0, name,
                                                 static_cast<int>(entry.FileNameLength / sizeof(WCHAR)),
                                                 ansi, sizeof ansi, nullptr, &lossy);
  if (length <= 0 || lossy) return;
  const std::string_view realName(ansi, static_cast<size_t>(length));
  // `.`, `..`, long names and names DOS forbids: no DOS name reaches them.
  if (!IsShortName(realName)) return;
  // The stamps as a look-up by name shows them, with which a delete compares.
  HostEntry listed;
  listed.created = FileTimeOf(entry.CreationTime);
  listed.lastWritten = FileTimeOf(entry.LastWriteTime);
  const uint64_t size = static_cast<uint64_t>(entry.EndOfFile.QuadPart);
  listed.size = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(size);
  records[UpperDosName(realName)] =
      IdentityOf(listed, index, static_cast<uint64_t>(entry.ChangeTime.QuadPart));
}

// The record from one read of the folder with each entry's index and change
// time, or, where the folder gives no ids (Windows 2000, and file systems
// that keep none), with the change time alone. False when the folder cannot
// be read so, with nothing recorded.
bool ReadWithIdentities() {
  HANDLE folder = win32Syscalls.CreateFileA(fixedFolder, FILE_LIST_DIRECTORY,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  bool read = false;
  try {
    // Whole 64-bit words: the entries' fields are aligned to them.
    std::vector<uint64_t> buffer(8192);
    const ULONG size = static_cast<ULONG>(buffer.size() * sizeof buffer[0]);
    FILE_INFORMATION_CLASS kind = FileIdBothDirectoryInformation;
    bool first = true;
    for (;;) {
      IO_STATUS_BLOCK status;
      NTSTATUS result = win32Syscalls.NtQueryDirectoryFile(
          folder, nullptr, nullptr, nullptr, &status, buffer.data(), size, kind, FALSE, nullptr, first);
      if (first && kind == FileIdBothDirectoryInformation && UnknownKind(result)) {
        kind = FileBothDirectoryInformation;
        continue;
      }
      first = false;
      if (result == kNoMoreFiles) {
        read = true;
        break;
      }
      if (result < 0) break;
      const uint8_t* at = reinterpret_cast<const uint8_t*>(buffer.data());
      for (;;) {
        const auto& entry = *reinterpret_cast<const FILE_BOTH_DIR_INFORMATION*>(at);
        if (kind == FileIdBothDirectoryInformation) {
          const auto& withId = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFORMATION*>(at);
          RecordEntry(entry, static_cast<uint64_t>(withId.FileId.QuadPart), withId.FileName);
        } else {
          RecordEntry(entry, 0, entry.FileName);
        }
        if (entry.NextEntryOffset == 0) break;
        at += entry.NextEntryOffset;
      }
    }
  } catch (const std::bad_alloc&) {
    win32Syscalls.CloseHandle(folder);
    throw;
  }
  win32Syscalls.CloseHandle(folder);
  if (!read) records.clear();
  return read;
}

// The index and change time of the file at `path` now, into `now`. False,
// with the last error set, when they cannot be had.
bool IdentityNow(const std::string& path, FileIdentity* now) {
  // The entry itself, as the folder read reported it, also where it is a
  // link.
  HandleInformation information;
  if (!InformationByHandle(path.c_str(), FILE_FLAG_OPEN_REPARSE_POINT, &information)) {
    const DWORD error = GetLastError();
    // Gone since the look-up: as for a delete that found nothing.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return FailWithWin32Error(error);
    // A file whose identity cannot be seen cannot be told to be the one
    // recorded.
    return Fail(kDosSharingViolation);
  }
  if (!information.changeKnown) return Fail(kDosSharingViolation);
  const FileIdentity byHandle = IdentityOf(information);
  now->index = byHandle.index;
  now->changed = byHandle.changed;
  return true;
}

}  // namespace

void DosFixDeletableFiles(const char* pattern) {
  // No name in a folder this long reaches Windows at all.
  if (NameStartOf(pattern) >= sizeof fixedFolder) return;
  const size_t length = StartSnapshot(&snapshot, pattern);
  memcpy(fixedFolder, pattern, length);
  fixedFolder[length] = '\0';
  records.clear();
  try {
    if (!ReadWithIdentities()) {
      std::vector<HostEntry> entries;
      // A folder that cannot be read now holds nothing the run may delete.
      if (ListFolder(fixedFolder, &entries))
        for (const HostEntry& entry : entries) records[UpperDosName(entry.realName)] = IdentityOf(entry);
    }
    snapshot.state = DeletableSnapshot::kTaken;
  } catch (const std::bad_alloc&) {
    // Without a full record no delete there can be judged; each fails.
    records.clear();
  }
}

bool MayDelete(const HostFile& file) {
  if (!Judges(file)) return true;
  if (snapshot.state != DeletableSnapshot::kTaken) return Fail(kDosInsufficientMemory);
  auto record = records.find(file.upperName);
  if (record == records.end()) return Fail(kDosSharingViolation);
  const FileIdentity& recorded = record->second;
  // The stamps come with the look-up; the index and change time only
  // through a handle, opened only where the stamps agree and the record
  // has them.
  FileIdentity now = IdentityOf(file.entry, recorded.index, recorded.changed);
  if (!SameFile(recorded, now)) return Fail(kDosSharingViolation);
  if (recorded.index == 0 && recorded.changed == 0) return true;
  if (!IdentityNow(RealPath(file), &now)) return false;
  return SameFile(recorded, now) || Fail(kDosSharingViolation);
}

void ForgetDeletable(const HostFile& file) {
  if (Judges(file)) records.erase(file.upperName);
}
