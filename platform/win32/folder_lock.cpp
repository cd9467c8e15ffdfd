// SPDX-License-Identifier: MIT
// One run per outbound at a time: a named mutex of the outbound, which
// Windows lets go of when the process ends, however it ends. No file is
// made and nothing is left behind.
//
// The mutex is named after the folder itself, not a path to it: a folder
// has as many paths as there are drive letters, `subst` drives, mapped
// shares, UNC names and junctions that lead to it, and no spelling of a path
// tells two of them apart from two folders. What every path to it shares is
// the folder's identity, the serial number of its volume and its file index.
#include <stdint.h>
#include <string.h>

#include "../dos.h"
#include "../host/dos_names.h"
#include "../host/hash.h"
#include "host_folder.h"
#include "syscalls.h"

namespace {

// The longest path the ANSI calls hand out, terminator included.
enum : DWORD { kLongestPath = 32768 };
// Static, so that a lock needs no heap and no large stack.
char fullPath[kLongestPath];
char longPath[kLongestPath];
char foldedPath[kLongestPath];

// The one spelling of a folder: full (no `.`, `..`, relative part or `/`),
// its short components made long, without a trailing backslash, upper case.
// Empty when the folder does not exist.
const char* CanonicalFolder(const char* folder) {
  DWORD length = win32Syscalls.GetFullPathNameA(folder, kLongestPath, fullPath, nullptr);
  if (length == 0 || length >= kLongestPath) return "";
  DWORD attributes = win32Syscalls.GetFileAttributesA(fullPath);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return "";

  // Where the long form cannot be had (a component that refuses to be
  // listed), the full path stands for the folder.
  const char* path = fullPath;
  length = win32Syscalls.GetLongPathNameA(fullPath, longPath, kLongestPath);
  if (length != 0 && length < kLongestPath) path = longPath;

  size_t size = strlen(path);
  while (size > 1 && (path[size - 1] == '\\' || path[size - 1] == '/')) --size;
  // Letter case as the system's code page knows it; a to z in any case.
  int folded = win32Syscalls.LCMapStringA(LOCALE_SYSTEM_DEFAULT, LCMAP_UPPERCASE, path,
                                          static_cast<int>(size), foldedPath, kLongestPath - 1);
  if (folded <= 0) {
    memcpy(foldedPath, path, size);
    folded = static_cast<int>(size);
  }
  foldedPath[folded] = '\0';
  for (char* at = foldedPath; *at != '\0'; ++at) *at = UpperDosByte(*at);
  return foldedPath;
}

// The folder's volume serial number and file index, as every path to it
// gives them; false where they cannot be had (the folder cannot be opened,
// or its file system gives no index, as some network redirectors do).
bool FolderIdentity(const char* folder, DWORD* volume, uint64_t* index) {
  // Only its attributes are asked for, and every sharing is allowed: the
  // mailer goes on renaming and deleting in the folder, and may even rename
  // the folder itself, while the lock is taken. Backup semantics: without
  // them a folder cannot be opened at all. The handle is closed at once: the
  // identity is read once, and the mutex alone is the lock. A handle kept
  // open would only make a delete of the folder wait for the end of the run.
  HandleInformation handle;
  if (!InformationByHandle(folder, FILE_FLAG_BACKUP_SEMANTICS, &handle) ||
      (handle.file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
    return false;
  *volume = handle.file.dwVolumeSerialNumber;
  *index = handle.index;
  return *index != 0;
}

void AppendHex(char* name, uint64_t value, int digits) {
  char* at = name + strlen(name);
  for (int i = 0; i < digits; ++i) at[i] = "0123456789ABCDEF"[(value >> (4 * (digits - 1 - i))) & 0xF];
  at[digits] = '\0';
}

// "<space>\wux-" and the folder: the volume's serial number, a dash and the
// file index in hex; or, where they cannot be had, 16 hex digits of the
// hash of its path (which no identity's name can equal, having no dash).
struct LockName {
  bool byIdentity;
  DWORD volume;
  uint64_t value;  // the file index, or the hash
};

void FormName(char* name, const char* space, const LockName& lock) {
  strcpy(name, space);
  strcat(name, "\\wux-");
  if (lock.byIdentity) {
    AppendHex(name, lock.volume, 8);
    strcat(name, "-");
  }
  AppendHex(name, lock.value, 16);
}

}  // namespace

void DosLockFolder(const char* folder) {
  LockName lock;
  lock.byIdentity = FolderIdentity(folder, &lock.volume, &lock.value);
  if (!lock.byIdentity) {
    // The lock by its path, where the folder has no identity to give: two
    // paths that lead to this folder by different drives take different
    // locks then. (A run that can have the identity and one that cannot,
    // beside each other on one folder, do not wait for each other either.)
    const char* canonical = CanonicalFolder(folder);
    if (*canonical == '\0') return;
    // A mutex name may hold no backslash after its namespace and no more
    // than MAX_PATH characters, so it carries a hash of the path: two
    // folders with one hash would only wait for each other.
    lock.value = HashOf(canonical, strlen(canonical));
  }

  // Global: one lock for every session of the machine (a scheduled task and
  // a user's console). A process that may not make global objects, or finds
  // one it may not open, locks within its own session.
  char name[64];
  FormName(name, "Global", lock);
  HANDLE mutex = win32Syscalls.CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) {
    FormName(name, "Local", lock);
    mutex = win32Syscalls.CreateMutexA(nullptr, FALSE, name);
  }
  if (mutex == nullptr) return;
  // WAIT_ABANDONED: the run that held it ended without letting go (it was
  // killed); the mutex is this run's now, like any free one. A failed wait
  // leaves the run to go on without the lock.
  win32Syscalls.WaitForSingleObject(mutex, INFINITE);
  // The handle stays open: the mutex is held until the process ends.
}
