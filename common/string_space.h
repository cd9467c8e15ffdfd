// SPDX-License-Identifier: MIT
// The program's one string space of 32,768 bytes, shared by all strings: the
// outbound path, for the whole run, and a flow line while it is looked at
// (names handed to the platform are formed in name buffers).
//
// It is a stack: a string formed later is released first. A caller marks the
// space, forms the strings it needs, and releases back to the mark when they
// are no longer used, so a loop over many lines needs no more space than one
// pass of it.
#ifndef WUX_COMMON_STRING_SPACE_H
#define WUX_COMMON_STRING_SPACE_H

#include "bytes.h"

enum : unsigned { kStringSpaceBytes = 32768 };

struct SpaceMark {
  unsigned used;
};

SpaceMark MarkSpace();
void ReleaseSpace(SpaceMark mark);

// The free part of the space, for a caller that fills it in place and then
// keeps a prefix of it with KeepFreeSpace.
char* FreeSpace();
unsigned FreeSpaceBytes();
Bytes KeepFreeSpace(unsigned length);

// Reserves `length` bytes and returns them for filling, or null when the
// space cannot hold them.
char* AllocateSpace(unsigned length);

#endif
