// SPDX-License-Identifier: MIT
// The directory enumerator: one search block, so one search at a time.
#include "../platform/dos.h"
#include "name_buffer.h"
#include "outbound.h"

static DosFindData searchBlock;
// The search in the block was started by DirFindStamped.
static bool searchStamped;

// What the platform's answer means: a found name, the end of the matches, or
// a search that failed, so that it is not known which files it would find.
static Found Answer(bool found) {
  Found answer{Bytes{"", 0}, false, false, FileStamp{}};
  if (!found) {
    uint16_t error = DosLastError();
    answer.failed = error != kDosFileNotFound && error != kDosPathNotFound && error != kDosNoMoreFiles;
    return answer;
  }
  // The name is read where the platform put it: it stays there until the
  // next find of this search block.
  unsigned length = 0;
  while (length < sizeof searchBlock.name && searchBlock.name[length] != '\0') ++length;
  answer.name = Bytes{searchBlock.name, length};
  answer.isFolder = (searchBlock.attribute & kDosDirectory) != 0;
  // Not the DOS date and time of the search block: a file replaced by one of
  // the same size within one two-second step, or dated before 1980, has the
  // same ones.
  if (searchStamped) DosFoundIdentity(&searchBlock, &answer.stamp);
  return answer;
}

static Found Start(Bytes folder, Bytes pattern, uint8_t attributes) {
  searchStamped = (attributes & kDosWithStamp) != 0;
  DosSetTransferArea(&searchBlock);
  NameBuffer patternText;
  // A pattern that cannot be handed to the platform matches nothing.
  if (!FillFullName(&patternText, folder, pattern))
    return Found{Bytes{"", 0}, false, false, FileStamp{}};
  UpperCaseInPlace(patternText.text, patternText.length);
  return Answer(DosFindFirst(patternText.text, attributes));
}

// The transfer area is not set again: continuing is only valid while the
// search block is still the one the platform last recorded.
Found DirFindNext() { return Answer(DosFindNext()); }

Found DirFind(Bytes folder, Bytes pattern) { return Start(folder, pattern, kDosAnyFile); }

Found DirFind(Bytes pattern) {
  return IsEmpty(pattern) ? DirFindNext() : Start(Bytes{"", 0}, pattern, kDosAnyFile);
}

Found DirFindStamped(Bytes folder, Bytes pattern) {
  return Start(folder, pattern, kDosAnyFile | kDosWithStamp);
}

Found DirFindWithFolders(Bytes folder, Bytes pattern) {
  return Start(folder, pattern, kDosAnyFile | kDosDirectory);
}
