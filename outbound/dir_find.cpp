// SPDX-License-Identifier: MIT
// The directory enumerator: one search block, so one search at a time.
#include "../common/string_space.h"
#include "../platform/dos.h"
#include "name_buffer.h"
#include "outbound.h"

static DosFindData searchBlock;
static bool searchFailed;

enum class Found { kName, kNothing, kFailure };

static Found Find(Bytes pattern, uint8_t attributes) {
  bool found;
  if (IsEmpty(pattern)) {
    // The transfer area is not set again: continuing is only valid while the
    // search block is still the one the platform last recorded.
    found = DosFindNext();
  } else {
    DosSetTransferArea(&searchBlock);
    SpaceMark mark = MarkSpace();
    NameBuffer patternText;
    bool usable = FillNameBuffer(&patternText, UpperCase(pattern));
    ReleaseSpace(mark);
    // A pattern that cannot be handed to the platform matches nothing.
    if (!usable) return Found::kNothing;
    found = DosFindFirst(patternText.text, attributes);
  }
  if (found) return Found::kName;
  uint16_t error = DosLastError();
  bool noMatch = error == kDosFileNotFound || error == kDosPathNotFound || error == kDosNoMoreFiles;
  return noMatch ? Found::kNothing : Found::kFailure;
}

static Bytes FoundName(const DosFindData& area) {
  unsigned length = 0;
  while (length < sizeof area.name && area.name[length] != '\0') ++length;
  char* copy = AllocateSpace(length);
  if (copy == nullptr) return Bytes{nullptr, length};
  CopyBytes(copy, area.name, length);
  return Bytes{copy, length};
}

static Bytes FindName(Bytes pattern, uint8_t attributes) {
  // To the caller the end of the matches and a failure look the same; which
  // one it was is kept for DirFindFailed.
  Found found = Find(pattern, attributes);
  searchFailed = found == Found::kFailure;
  return found == Found::kName ? FoundName(searchBlock) : Bytes{"", 0};
}

Bytes DirFind(Bytes pattern) { return FindName(pattern, kDosAnyFile); }

Bytes DirFindNext() { return FindName(Bytes{"", 0}, kDosAnyFile); }

Bytes DirFindStamped(Bytes pattern) {
  if (IsEmpty(pattern)) return DirFindNext();
  return FindName(pattern, kDosAnyFile | kDosWithStamp);
}

Bytes DirFindWithFolders(Bytes pattern) {
  if (IsEmpty(pattern)) return DirFindNext();
  return FindName(pattern, kDosAnyFile | kDosDirectory);
}

bool FoundFolder() { return (searchBlock.attribute & kDosDirectory) != 0; }

FileStamp FoundStamp() {
  // Not the DOS date and time of the search block: a file replaced by one of
  // the same size within one two-second step, or dated before 1980, has the
  // same ones.
  FileStamp stamp;
  DosFoundIdentity(&searchBlock, &stamp);
  return stamp;
}

bool DirFindFailed() { return searchFailed; }
