// SPDX-License-Identifier: MIT
#include "dos_names.h"

#include <string.h>

static bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
// A to Z and a to z: with bit 5 set, one range.
static bool IsLetter(char c) { return static_cast<unsigned char>((c | 0x20) - 'a') < 26; }
static char Upper(char c) { return UpperDosByte(c); }

std::string UpperDosName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) c = Upper(c);
  return upper;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// What each byte is to a DOS name, as a table: every folder read asks about
// each byte of every name, and every look-up splits a path.
enum ByteKind : unsigned char {
  kPlainByte,
  kForbiddenByte,  // no 8.3 name may hold it
  kDotByte,
  kWildcardByte,   // * and ?, which no name may hold either
  kSeparatorByte,  // \ / and the drive colon, which no name may hold either
};

struct ByteKinds {
  ByteKind kind[256];
  constexpr ByteKinds() : kind() {
    for (int c = 0; c < 256; ++c)
      kind[c] = c < 0x20 || c == 0x7F || c == ' ' ? kForbiddenByte : kPlainByte;
    for (const char* f = "\"+,;<=>[]|"; *f; ++f) kind[static_cast<unsigned char>(*f)] = kForbiddenByte;
    kind[static_cast<unsigned char>('.')] = kDotByte;
    kind[static_cast<unsigned char>('*')] = kWildcardByte;
    kind[static_cast<unsigned char>('?')] = kWildcardByte;
    for (const char* f = "\\/:"; *f; ++f) kind[static_cast<unsigned char>(*f)] = kSeparatorByte;
  }
};
static constexpr ByteKinds kByteKinds;

static ByteKind ByteKindOf(char c) { return kByteKinds.kind[static_cast<unsigned char>(c)]; }

enum : size_t { kNoDot = std::string_view::npos, kLongestShortName = 12 };

// One pass over the name: every look-up by name, every new entry of a folder
// read and every search asks this. `dot` gets where the one dot stands.
static bool IsShortNameWith(std::string_view name, bool allowWildcards, size_t* dot) {
  *dot = kNoDot;
  // 8 base bytes, a dot and 3 extension bytes at most.
  if (name.size() > kLongestShortName) return false;
  size_t dotAt = kNoDot;  // a local: the loop's stores cannot change it
  for (size_t i = 0; i < name.size(); ++i) {
    ByteKind kind = ByteKindOf(name[i]);
    if (kind == kPlainByte) continue;
    if (kind == kDotByte && dotAt == kNoDot) {
      dotAt = i;
      continue;
    }
    if (kind == kWildcardByte && allowWildcards) continue;
    return false;  // a forbidden byte, or a second dot
  }
  *dot = dotAt;
  bool hasDot = dotAt != kNoDot;
  size_t baseLength = hasDot ? dotAt : name.size();
  size_t extensionLength = hasDot ? name.size() - dotAt - 1 : 0;
  if (baseLength == 0 || baseLength > 8 || extensionLength > 3) return false;
  if (hasDot && extensionLength == 0 && !allowWildcards) return false;
  return true;
}

bool IsShortName(std::string_view name) {
  size_t dot;
  return IsShortNameWith(name, false, &dot);
}

bool HasWildcards(std::string_view name) {
  for (char c : name)
    if (ByteKindOf(c) == kWildcardByte) return true;
  return false;
}

static void FillField(std::string_view text, char* field, size_t width) {
  size_t length = text.size() < width ? text.size() : width;
  size_t i = 0;
  while (i < length && text[i] != '*') {
    field[i] = Upper(text[i]);
    ++i;
  }
  // A `*` spreads to the end of its field; a short field is blank-padded.
  char rest = i < length ? '?' : ' ';
  for (; i < width; ++i) field[i] = rest;
}

bool ParseDosPattern(std::string_view pattern, DosPattern* parsed) {
  // The check finds the dot, so the fields are split without a second look.
  size_t dot;
  if (!IsShortNameWith(pattern, true, &dot)) return false;
  bool hasDot = dot != kNoDot;
  FillField(pattern.substr(0, dot), parsed->bytes, 8);
  FillField(hasDot ? pattern.substr(dot + 1) : std::string_view(), parsed->bytes + 8, 3);
  return true;
}

bool DosKey::operator==(const DosKey& other) const { return memcmp(bytes, other.bytes, 11) == 0; }

bool KeyOf(std::string_view name, DosKey* key, uint16_t* lowerLetters) {
  if (!IsShortName(name)) return false;
  memset(key->bytes, ' ', sizeof key->bytes);
  uint16_t lower = 0;
  for (size_t i = 0, at = 0; i < name.size(); ++i) {
    if (Upper(name[i]) != name[i]) lower = static_cast<uint16_t>(lower | 1u << i);
    if (name[i] == '.')
      at = 8;
    else
      key->bytes[at++] = Upper(name[i]);
  }
  if (lowerLetters != nullptr) *lowerLetters = lower;
  return true;
}

void NameOf(const DosKey& key, char name[13]) {
  size_t length = 0;
  for (size_t i = 0; i < 8 && key.bytes[i] != ' '; ++i) name[length++] = key.bytes[i];
  if (key.bytes[8] != ' ') name[length++] = '.';
  for (size_t i = 8; i < 11 && key.bytes[i] != ' '; ++i) name[length++] = key.bytes[i];
  name[length] = '\0';
}

bool MatchesDosPattern(const DosPattern& pattern, const DosKey& key) {
  for (size_t i = 0; i < 11; ++i)
    if (pattern.bytes[i] != '?' && pattern.bytes[i] != key.bytes[i]) return false;
  return true;
}

bool MatchesDosPattern(const DosPattern& pattern, std::string_view name) {
  DosKey key;
  return KeyOf(name, &key) && MatchesDosPattern(pattern, key);
}

void KeepLetterCase(std::string_view oldHostName, std::string_view newName, char* hostName) {
  // One pass: `lowerModel` tells the case of the nearest letter of the old
  // name at or before the position, as far as the old name goes. A letter
  // differs from its other case in bit 5 alone.
  bool lowerModel = false;
  for (size_t i = 0; i < newName.size(); ++i) {
    if (i < oldHostName.size() && IsLetter(oldHostName[i])) lowerModel = IsLower(oldHostName[i]);
    char c = newName[i];
    if (IsLetter(c)) c = lowerModel ? static_cast<char>(c | 0x20) : static_cast<char>(c & ~0x20);
    hostName[i] = c;
  }
  hostName[newName.size()] = '\0';
}

std::string KeepLetterCase(std::string_view oldHostName, std::string_view newName) {
  std::string hostName(newName.size() + 1, '\0');
  KeepLetterCase(oldHostName, newName, &hostName[0]);
  hostName.pop_back();
  return hostName;
}

size_t NameStartOf(std::string_view path) {
  // A scan from the end: the layers split every name they are given.
  for (size_t at = path.size(); at > 0; --at) {
    if (ByteKindOf(path[at - 1]) == kSeparatorByte) return at;
  }
  return 0;
}

DosPath SplitDosPath(std::string_view path) {
  DosPath split{true, false, {}, {}};
  if (path.find(':') != std::string_view::npos) {
    // A drive names nothing on a host without drives.
    split.valid = false;
    return split;
  }
  split.rooted = !path.empty() && (path[0] == '\\' || path[0] == '/');
  size_t start = NameStartOf(path);
  split.folder = start == 0 ? std::string_view() : path.substr(0, start - 1);
  split.name = path.substr(start);
  return split;
}
