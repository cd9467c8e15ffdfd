// SPDX-License-Identifier: MIT
// Byte strings: 8-bit bytes with no encoding, compared exactly.
//
// A Bytes value is a view: program constants point at the program's text,
// the command tail and flow lines at the string space, found names at the
// search block. The run checks the command tail once, at its start, and
// forms every name it hands to the platform in a name buffer, which refuses
// what does not fit: so every view holds all of its bytes.
#ifndef WUX_COMMON_BYTES_H
#define WUX_COMMON_BYTES_H

struct Bytes {
  const char* data;
  unsigned length;
};

// A view of a string constant. Its length is known when the program is
// built, so a loop that names the same constant for every file does not
// count its bytes each time.
template <unsigned Size>
constexpr Bytes Text(const char (&constant)[Size]) {
  return Bytes{constant, Size - 1};
}

inline bool IsEmpty(Bytes text) { return text.length == 0; }

// The last byte, or 0 for an empty string.
char LastByte(Bytes text);

// The bytes from 1-based position `first`, at most `count` of them. A view.
Bytes Middle(Bytes text, unsigned first, unsigned count);

// The 1-based position of the first occurrence of `needle`, 0 when none.
unsigned FindBytes(Bytes haystack, Bytes needle);

// `text` without its leading blanks and tabs. A view.
Bytes SkipLeadingBlanks(Bytes text);

// Upper-cases `count` bytes where they stand: a to z only, every other
// byte stays.
void UpperCaseInPlace(char* text, unsigned count);

// The two never overlap. The compiler's block copy: a byte loop costs a
// few instructions a byte, and the run copies a name or a path per file.
// (Each platform provides memcpy, which the compiler calls for copies of
// blocks anyway.)
inline void CopyBytes(char* target, const char* source, unsigned count) {
  if (count != 0) __builtin_memcpy(target, source, count);
}

#endif
