// SPDX-License-Identifier: MIT
// A name handed to the platform: NUL-terminated, in a buffer of the size the
// platform accepts.
#ifndef WUX_OUTBOUND_NAME_BUFFER_H
#define WUX_OUTBOUND_NAME_BUFFER_H

#include "../common/bytes.h"
#include "../platform/dos.h"

struct NameBuffer {
  char text[kDosNameCapacity];
  unsigned length;
};

// False, leaving the buffer unusable, when `name` does not fit with its
// terminator or holds a NUL byte: either would make the platform see a
// shorter name than the one meant, so such a name must have no effect.
bool FillNameBuffer(NameBuffer* buffer, Bytes name);

// As FillNameBuffer, for `folder` (ending in a backslash) and `name` behind
// it, the two parts of every full name the run forms.
bool FillFullName(NameBuffer* buffer, Bytes folder, Bytes name);

// As FillNameBuffer, for the part of the name from byte `at` on: a loop
// over the files of one folder puts the folder part in once and each file's
// name behind it. False when the whole name would not fit or `name` holds a
// NUL byte, leaving the first `at` bytes (the name ends there), or when `at`
// lies behind the name in the buffer.
bool ReplaceNameFromBytes(NameBuffer* buffer, unsigned at, Bytes name);

// Puts `name` (NUL-terminated, as a transfer area holds it) in place of
// everything from byte `at` on. False when the result would not fit, leaving
// the first `at` bytes, or when `at` lies behind the name in the buffer.
bool ReplaceNameFrom(NameBuffer* buffer, unsigned at, const char* name);

#endif
