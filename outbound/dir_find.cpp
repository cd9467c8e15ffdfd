// The directory enumerator: one search block, so one search at a time.
#include "../common/string_space.h"
#include "../platform/dos.h"
#include "name_buffer.h"
#include "outbound.h"

static DosFindData searchBlock;

static Bytes FoundName(const DosFindData& area) {
  unsigned length = 0;
  while (length < sizeof area.name && area.name[length] != '\0') ++length;
  char* copy = AllocateSpace(length);
  if (copy == nullptr) return Bytes{nullptr, length};
  CopyBytes(copy, area.name, length);
  return Bytes{copy, length};
}

Bytes DirFind(Bytes pattern) {
  bool found;
  if (!IsEmpty(pattern)) {
    DosSetTransferArea(&searchBlock);
    SpaceMark mark = MarkSpace();
    NameBuffer patternText;
    found = FillNameBuffer(&patternText, UpperCase(pattern)) &&
            DosFindFirst(patternText.text, kDosAnyFile);
    ReleaseSpace(mark);
  } else {
    // The transfer area is not set again: continuing is only valid while the
    // search block is still the one the platform last recorded.
    found = DosFindNext();
  }
  // No match, no more files and every other failure look the same.
  if (!found) return Bytes{"", 0};
  return FoundName(searchBlock);
}
