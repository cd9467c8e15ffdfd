// SPDX-License-Identifier: MIT
#include "bytes.h"

char LastByte(Bytes text) { return IsEmpty(text) ? 0 : text.data[text.length - 1]; }

Bytes Middle(Bytes text, unsigned first, unsigned count) {
  if (first < 1 || first > text.length) return Bytes{"", 0};
  unsigned available = text.length - (first - 1);
  return Bytes{text.data + (first - 1), count < available ? count : available};
}

unsigned FindBytes(Bytes haystack, Bytes needle) {
  if (IsEmpty(needle) || needle.length > haystack.length) return 0;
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
  unsigned skip = 0;
  while (skip < text.length && (text.data[skip] == ' ' || text.data[skip] == '\t')) ++skip;
  return Bytes{text.data + skip, text.length - skip};
}

void UpperCaseInPlace(char* text, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    char byte = text[i];
    // Only a to z change, by clearing bit 5; bytes of 0x80 and above never do.
    if (byte >= 'a' && byte <= 'z') text[i] = static_cast<char>(byte & ~0x20);
  }
}
