// SPDX-License-Identifier: MIT
#include "name_buffer.h"

bool FillNameBuffer(NameBuffer* buffer, Bytes name) {
  buffer->length = 0;
  buffer->text[0] = '\0';
  if (!IsStored(name) || name.length >= kDosNameCapacity) return false;
  for (unsigned i = 0; i < name.length; ++i)
    if (name.data[i] == '\0') return false;
  CopyBytes(buffer->text, name.data, name.length);
  buffer->text[name.length] = '\0';
  buffer->length = name.length;
  return true;
}

bool ReplaceNameFrom(NameBuffer* buffer, unsigned at, const char* name) {
  unsigned length = 0;
  while (name[length] != '\0') ++length;
  if (at > buffer->length || at + length >= kDosNameCapacity) return false;
  CopyBytes(buffer->text + at, name, length + 1);
  buffer->length = at + length;
  return true;
}
