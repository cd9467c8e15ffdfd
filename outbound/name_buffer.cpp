// SPDX-License-Identifier: MIT
#include "name_buffer.h"

// Ends the name in the buffer at byte `at`: what a refused name leaves, so
// that a folder part put in before stays usable for the next name.
static bool Refuse(NameBuffer* buffer, unsigned at) {
  buffer->length = at;
  buffer->text[at] = '\0';
  return false;
}

bool FillNameBuffer(NameBuffer* buffer, Bytes name) {
  buffer->length = 0;
  return ReplaceNameFromBytes(buffer, 0, name);
}

bool FillFullName(NameBuffer* buffer, Bytes folder, Bytes name) {
  return FillNameBuffer(buffer, folder) && ReplaceNameFromBytes(buffer, folder.length, name);
}

bool ReplaceNameFromBytes(NameBuffer* buffer, unsigned at, Bytes name) {
  if (at > buffer->length) return false;
  if (name.length >= kDosNameCapacity - at) return Refuse(buffer, at);
  // One pass: each byte is checked as it is copied.
  char* target = buffer->text + at;
  for (unsigned i = 0; i < name.length; ++i) {
    if (name.data[i] == '\0') return Refuse(buffer, at);
    target[i] = name.data[i];
  }
  target[name.length] = '\0';
  buffer->length = at + name.length;
  return true;
}

bool ReplaceNameFrom(NameBuffer* buffer, unsigned at, const char* name) {
  if (at > buffer->length) return false;
  // One pass: the name is copied up to its terminator, as far as it fits.
  for (unsigned end = at; end < kDosNameCapacity; ++end) {
    buffer->text[end] = name[end - at];
    if (buffer->text[end] == '\0') {
      buffer->length = end;
      return true;
    }
  }
  return Refuse(buffer, at);
}
