// SPDX-License-Identifier: MIT
// The directory enumerator: one search block, so one search at a time.
#include "../common/string_space.h"
#include "../platform/dos.h"
#include "name_buffer.h"
#include "outbound.h"

static DosFindData searchBlock;
// The search in the block was started by DirFindStamped.
static bool searchStamped;

enum class FindOutcome { kName, kNothing, kFailure };

static FindOutcome Find(Bytes pattern, uint8_t attributes) {
  bool found;
  if (IsEmpty(pattern)) {
    // The transfer area is not set again: continuing is only valid while the
    // search block is still the one the platform last recorded.
    found = DosFindNext();
  } else {
    searchStamped = (attributes & kDosWithStamp) != 0;
    DosSetTransferArea(&searchBlock);
    SpaceMark mark = MarkSpace();
    NameBuffer patternText;
    bool usable = FillNameBuffer(&patternText, UpperCase(pattern));
    ReleaseSpace(mark);
    // A pattern that cannot be handed to the platform matches nothing.
    if (!usable) return FindOutcome::kNothing;
    found = DosFindFirst(patternText.text, attributes);
  }
  if (found) return FindOutcome::kName;
  uint16_t error = DosLastError();
  bool noMatch = error == kDosFileNotFound || error == kDosPathNotFound || error == kDosNoMoreFiles;
  return noMatch ? FindOutcome::kNothing : FindOutcome::kFailure;
}

static Bytes FoundName(const DosFindData& area) {
  unsigned length = 0;
  while (length < sizeof area.name && area.name[length] != '\0') ++length;
  char* copy = AllocateSpace(length);
  if (copy == nullptr) return Bytes{nullptr, length};
  CopyBytes(copy, area.name, length);
  return Bytes{copy, length};
}

static Found FindName(Bytes pattern, uint8_t attributes) {
  Found found{Bytes{"", 0}, false, false, FileStamp{}};
  FindOutcome outcome = Find(pattern, attributes);
  if (outcome != FindOutcome::kName) {
    found.failed = outcome == FindOutcome::kFailure;
    return found;
  }
  found.name = FoundName(searchBlock);
  found.isFolder = (searchBlock.attribute & kDosDirectory) != 0;
  // Not the DOS date and time of the search block: a file replaced by one of
  // the same size within one two-second step, or dated before 1980, has the
  // same ones.
  if (searchStamped) DosFoundIdentity(&searchBlock, &found.stamp);
  return found;
}

Found DirFind(Bytes pattern) { return FindName(pattern, kDosAnyFile); }

Found DirFindNext() { return FindName(Bytes{"", 0}, kDosAnyFile); }

Found DirFindStamped(Bytes pattern) { return FindName(pattern, kDosAnyFile | kDosWithStamp); }

Found DirFindWithFolders(Bytes pattern) { return FindName(pattern, kDosAnyFile | kDosDirectory); }
