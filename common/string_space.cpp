// SPDX-License-Identifier: MIT
#include "string_space.h"

static char space[kStringSpaceBytes];
static unsigned spaceUsed;

SpaceMark MarkSpace() { return SpaceMark{spaceUsed}; }

void ReleaseSpace(SpaceMark mark) {
  if (mark.used <= spaceUsed) spaceUsed = mark.used;
}

char* FreeSpace() { return space + spaceUsed; }

unsigned FreeSpaceBytes() { return kStringSpaceBytes - spaceUsed; }

Bytes KeepFreeSpace(unsigned length) {
  char* start = AllocateSpace(length);
  return Bytes{start, start ? length : 0};
}

char* AllocateSpace(unsigned length) {
  if (length > FreeSpaceBytes()) return nullptr;
  char* start = space + spaceUsed;
  spaceUsed += length;
  return start;
}
