// SPDX-License-Identifier: MIT
// One run per outbound at a time: a named mutex of the outbound, which
// Windows lets go of when the process ends, however it ends. No file is
// made and nothing is left behind.
#include <stdint.h>
#include <string.h>

#include "../dos.h"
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
  for (char* at = foldedPath; *at != '\0'; ++at)
    if (*at >= 'a' && *at <= 'z') *at = static_cast<char>(*at - 'a' + 'A');
  return foldedPath;
}

// A mutex name may hold no backslash after its namespace and no more than
// MAX_PATH characters, so the name carries a hash of the folder: 64 bits of
// FNV-1a. Two folders with one hash would only wait for each other.
uint64_t HashOf(const char* text) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (const char* at = text; *at != '\0'; ++at) {
    hash ^= static_cast<uint8_t>(*at);
    hash *= 0x100000001B3u;
  }
  return hash;
}

// "<space>\wux-" and 16 hex digits.
void FormName(char* name, const char* space, uint64_t hash) {
  strcpy(name, space);
  strcat(name, "\\wux-");
  char* digits = name + strlen(name);
  for (int i = 0; i < 16; ++i) digits[i] = "0123456789ABCDEF"[(hash >> (60 - 4 * i)) & 0xF];
  digits[16] = '\0';
}

}  // namespace

void DosLockFolder(const char* folder) {
  const char* canonical = CanonicalFolder(folder);
  if (*canonical == '\0') return;
  uint64_t hash = HashOf(canonical);

  // Global: one lock for every session of the machine (a scheduled task and
  // a user's console). A process that may not make global objects, or finds
  // one it may not open, locks within its own session.
  char name[64];
  FormName(name, "Global", hash);
  HANDLE mutex = win32Syscalls.CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) {
    FormName(name, "Local", hash);
    mutex = win32Syscalls.CreateMutexA(nullptr, FALSE, name);
  }
  if (mutex == nullptr) return;
  // WAIT_ABANDONED: the run that held it ended without letting go (it was
  // killed); the mutex is this run's now, like any free one. A failed wait
  // leaves the run to go on without the lock.
  win32Syscalls.WaitForSingleObject(mutex, INFINITE);
  // The handle stays open: the mutex is held until the process ends.
}
