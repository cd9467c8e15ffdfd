// SPDX-License-Identifier: MIT
// Find first and find next. DOS keeps the position of a search in the
// transfer area itself, so each area holds its own search, and find next
// works on whichever area was set last.
#include "../dos.h"
#include "errors.h"

void DosSetTransferArea(DosFindData* area) {
  uint16_t ax = 0x1A00;
  // From here on DOS writes into the area behind the compiler's back.
  asm volatile("int $0x21" : "+a"(ax) : "d"(area) : "memory");
}

bool DosFindFirst(const char* pattern, uint8_t attributes) {
  uint16_t ax = 0x4E00;
  // DOS fills time, date and size of every match anyway; the request bit is
  // no attribute of its own and must not reach it.
  uint16_t cx = attributes & ~kDosWithStamp;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : "c"(cx), "d"(pattern) : "memory");
  return !Failed(failed, ax);
}

bool DosFindNext() {
  uint16_t ax = 0x4F00;
  bool failed;
  asm volatile("int $0x21" : "=@ccc"(failed), "+a"(ax) : : "memory");
  return !Failed(failed, ax);
}

void DosFoundIdentity(const DosFindData* area, DosFileIdentity* identity) {
  for (unsigned i = 0; i < sizeof identity->bytes; ++i) identity->bytes[i] = 0;
  // DOS fills the stamp of every match; with one program at a time, nothing
  // but the program changes a file, so the stamp is all there is to compare.
  static_assert(sizeof area->stamp <= sizeof identity->bytes, "the stamp fits the identity");
  const uint8_t* stamp = reinterpret_cast<const uint8_t*>(&area->stamp);
  for (unsigned i = 0; i < sizeof area->stamp; ++i) identity->bytes[i] = stamp[i];
}
