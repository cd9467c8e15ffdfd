// SPDX-License-Identifier: MIT
// The watch on the flow files.
//
// The watch is a ReadDirectoryChangesW on the folder, left pending: a look
// asks whether it has come back, which costs no read of the folder. Windows
// records the folder's changes from the first request on, also while none
// is pending, so nothing falls between two requests. It reports the run's
// own deletes and renames too; those are passed over by their names. What
// it cannot report: a flow file written through another of its names, here
// or in another folder (a link: see file_watch.h); and a buffer too small
// for what came, which says so.
#include <string.h>

#include <new>
#include <string>
#include <string_view>

#include "../dos.h"
#include "../host/dos_names.h"
#include "file_watch.h"
#include "host_folder.h"
#include "syscalls.h"

namespace {

const DWORD kHeard = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                     FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_ATTRIBUTES;

HANDLE folder = INVALID_HANDLE_VALUE;
HANDLE answered;  // the event of the pending request
OVERLAPPED request;
alignas(DWORD) unsigned char heard[16384];
// Until a watch stands, any change may have come.
bool changed = true;
DosPattern watched;

void EndWatch() {
  if (folder != INVALID_HANDLE_VALUE) {
    win32Syscalls.CancelIo(folder);
    DWORD got;
    // The request must be over before its buffer is used again.
    win32Syscalls.GetOverlappedResult(folder, &request, &got, TRUE);
    win32Syscalls.CloseHandle(folder);
  }
  folder = INVALID_HANDLE_VALUE;
  changed = true;
}

bool Ask() {
  memset(&request, 0, sizeof request);
  request.hEvent = answered;
  return win32Syscalls.ReadDirectoryChangesW(folder, heard, sizeof heard, FALSE, kHeard, nullptr,
                                             &request, nullptr) != FALSE;
}

// Whether a change to the entry named `name` (UTF-16, as Windows reports
// it) changes what a search of the pattern shows. A name with a byte DOS
// names do not have is no 8.3 name, so no search shows it.
bool Matters(const WCHAR* name, DWORD bytes) {
  std::string narrow;
  for (DWORD i = 0; i < bytes / sizeof(WCHAR); ++i) {
    if (name[i] == 0 || name[i] > 0x7F) return false;
    narrow += static_cast<char>(name[i]);
  }
  return MatchesDosPattern(watched, narrow);
}

// Takes in what the watch reported, and asks again.
void Listen() {
  while (!changed) {
    DWORD got = 0;
    if (!win32Syscalls.GetOverlappedResult(folder, &request, &got, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) return;
      changed = true;
      return;
    }
    // Nothing in a request that came back: more came than its buffer held.
    if (got == 0 || got > sizeof heard) {
      changed = true;
      return;
    }
    for (DWORD at = 0; at + sizeof(FILE_NOTIFY_INFORMATION) <= got && !changed;) {
      const FILE_NOTIFY_INFORMATION* change =
          reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(heard + at);
      // A name that goes names nothing more.
      bool goes =
          change->Action == FILE_ACTION_REMOVED || change->Action == FILE_ACTION_RENAMED_OLD_NAME;
      if (!goes && Matters(change->FileName, change->FileNameLength)) changed = true;
      if (change->NextEntryOffset == 0) break;
      at += change->NextEntryOffset;
    }
    if (!changed && !Ask()) changed = true;
  }
}

void StartWatch(const char* pattern) {
  HostPath path = SplitHostPath(pattern);
  if (!ParseDosPattern(path.name, &watched)) return;
  if (answered == nullptr) answered = win32Syscalls.CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (answered == nullptr) return;
  std::string name = path.folder.empty() ? std::string(".") : path.folder;
  folder = win32Syscalls.CreateFileA(
      name.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return;
  if (!Ask()) {
    win32Syscalls.CloseHandle(folder);
    folder = INVALID_HANDLE_VALUE;
    return;
  }
  changed = false;
}

}  // namespace

void WatchCannotHearEveryName() { changed = true; }

void DosWatchFiles(const char* pattern) {
  EndWatch();
  if (pattern[0] == '\0') return;
  try {
    StartWatch(pattern);
  } catch (const std::bad_alloc&) {
    // No watch, so every look searches.
    EndWatch();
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
