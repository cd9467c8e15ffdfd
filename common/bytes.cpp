// SPDX-License-Identifier: MIT
#include "bytes.h"

#include "string_space.h"

char LastByte(Bytes text) {
  if (IsEmpty(text) || !IsStored(text)) return 0;
  return text.data[text.length - 1];
}

Bytes Middle(Bytes text, unsigned first, unsigned count) {
  if (first < 1 || first > text.length || !IsStored(text)) return Bytes{nullptr, 0};
  unsigned available = text.length - (first - 1);
  return Bytes{text.data + (first - 1), count < available ? count : available};
}

unsigned FindBytes(Bytes haystack, Bytes needle) {
  if (!IsStored(haystack) || !IsStored(needle) || IsEmpty(needle)) return 0;
  if (needle.length > haystack.length) return 0;
  // Every flow line is searched: a quick look for the needle's first byte,
  // and only where it stands a comparison of the rest.
  const char first = needle.data[0];
  const unsigned lastStart = haystack.length - needle.length;
  for (unsigned start = 0; start <= lastStart; ++start) {
    if (haystack.data[start] != first) continue;
    unsigned i = 1;
    while (i < needle.length && haystack.data[start + i] == needle.data[i]) ++i;
    if (i == needle.length) return start + 1;
  }
  return 0;
}

Bytes SkipLeadingBlanks(Bytes text) {
  if (!IsStored(text)) return text;
  unsigned skip = 0;
  while (skip < text.length && (text.data[skip] == ' ' || text.data[skip] == '\t')) ++skip;
  return Bytes{text.data + skip, text.length - skip};
}

Bytes Concat(Bytes a, Bytes b) {
  unsigned length = a.length + b.length;
  char* target = IsStored(a) && IsStored(b) ? AllocateSpace(length) : nullptr;
  if (target == nullptr) return Bytes{nullptr, length};
  CopyBytes(target, a.data, a.length);
  CopyBytes(target + a.length, b.data, b.length);
  return Bytes{target, length};
}

Bytes UpperCase(Bytes text) {
  char* target = IsStored(text) ? AllocateSpace(text.length) : nullptr;
  if (target == nullptr) return Bytes{nullptr, text.length};
  for (unsigned i = 0; i < text.length; ++i) {
    char byte = text.data[i];
    // Only a to z change, by clearing bit 5; bytes of 0x80 and above never do.
    target[i] = (byte >= 'a' && byte <= 'z') ? static_cast<char>(byte & ~0x20) : byte;
  }
  return Bytes{target, text.length};
}
