// SPDX-License-Identifier: MIT
#include "dos_names.h"

#include <string.h>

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
  // The same as words: a key matches where it has the wanted byte at every
  // position that is no `?`.
  uint8_t cared[16] = {}, wanted[16] = {};
  for (size_t i = 0; i < sizeof parsed->bytes; ++i) {
    if (parsed->bytes[i] == '?') continue;
    cared[i] = 0xFF;
    wanted[i] = static_cast<uint8_t>(parsed->bytes[i]);
  }
  memcpy(parsed->cared, cared, sizeof cared);
  memcpy(parsed->wanted, wanted, sizeof wanted);
  return true;
}

// What each byte of a name becomes in its key: upper case for a byte an 8.3
// name may hold, the dot for itself, 0 for any other.
struct KeyBytes {
  char to[256];
  unsigned char notPlain[256];  // 1 for the dot and every byte `to` makes 0
  constexpr KeyBytes() : to(), notPlain() {
    for (int c = 0; c < 256; ++c) {
      ByteKind kind = kByteKinds.kind[c];
      notPlain[c] = kind == kPlainByte ? 0 : 1;
      char byte = static_cast<char>(c);
      to[c] = kind == kPlainByte ? UpperDosByte(byte) : kind == kDotByte ? '.' : '\0';
    }
  }
};
static constexpr KeyBytes kKeyBytes;

bool KeyOf(std::string_view name, DosKey* key, uint16_t* lowerLetters) {
  // Checked and filled in one pass: every entry of every folder read is
  // asked this. A byte that its key byte differs from is a lower-case letter.
  const size_t size = name.size();
  if (size == 0 || size > kLongestShortName) return false;
  char bytes[11] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  uint16_t lower = 0;
  if (size == kLongestShortName && name[8] == '.') {
    // The names of an outbound are nearly all of 8 and 3 bytes: with the
    // dot in place, every other byte must be a plain one, which a loop of
    // fixed length tells without a branch per byte.
    unsigned notPlain = 0;
#pragma GCC unroll 12
    for (size_t i = 0; i < kLongestShortName; ++i) {
      if (i == 8) continue;
      notPlain |= kKeyBytes.notPlain[static_cast<unsigned char>(name[i])];
      bytes[i < 8 ? i : i - 1] = kKeyBytes.to[static_cast<unsigned char>(name[i])];
    }
    if (notPlain != 0) return false;
    // A lower-case letter differs from its key byte in bit 5 alone: those
    // bits, one a byte, gathered into one byte by the multiply.
    uint64_t base, baseKey, extension = 0, extensionKey = 0;
    memcpy(&base, name.data(), 8);
    memcpy(&baseKey, bytes, 8);
    memcpy(&extension, name.data() + 9, 3);
    memcpy(&extensionKey, bytes + 8, 3);
    const uint64_t kLowBits = 0x0101010101010101u, kGather = 0x0102040810204080u;
    if (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
      lower = static_cast<uint16_t>(((base ^ baseKey) >> 5 & kLowBits) * kGather >> 56 |
                                    (((extension ^ extensionKey) >> 5 & kLowBits) * kGather >> 56) << 9);
    } else {
      for (size_t i = 0; i < kLongestShortName; ++i)
        if (i != 8 && bytes[i < 8 ? i : i - 1] != name[i])
          lower = static_cast<uint16_t>(lower | 1u << i);
    }
    memcpy(key->bytes, bytes, sizeof bytes);
    if (lowerLetters != nullptr) *lowerLetters = lower;
    return true;
  }
  size_t i = 0;
  for (; i < size; ++i) {
    char to = kKeyBytes.to[static_cast<unsigned char>(name[i])];
    if (to == '.') break;
    if (to == '\0' || i == 8) return false;  // a forbidden byte, or a base over 8
    lower = static_cast<uint16_t>(lower | (to != name[i]) << i);
    bytes[i] = to;
  }
  if (i == 0) return false;  // no base
  if (i < size) {
    // Behind the dot: 1 to 3 extension bytes, and no second dot.
    const size_t extension = i + 1;
    if (size == extension || size - extension > 3) return false;
    for (i = extension; i < size; ++i) {
      char to = kKeyBytes.to[static_cast<unsigned char>(name[i])];
      if (to == '\0' || to == '.') return false;
      lower = static_cast<uint16_t>(lower | (to != name[i]) << i);
      bytes[8 + i - extension] = to;
    }
  }
  memcpy(key->bytes, bytes, sizeof bytes);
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
  uint64_t low, high = 0;
  memcpy(&low, key.bytes, 8);
  memcpy(&high, key.bytes + 8, 3);
  return ((low ^ pattern.wanted[0]) & pattern.cared[0]) == 0 &&
         ((high ^ pattern.wanted[1]) & pattern.cared[1]) == 0;
}

bool MatchesDosPattern(const DosPattern& pattern, std::string_view name) {
  DosKey key;
  return KeyOf(name, &key) && MatchesDosPattern(pattern, key);
}

void KeepLetterCase(std::string_view oldHostName, std::string_view newName, char* hostName) {
  // One pass: `caseBit` is the case bit (0x20 for lower case) of the
  // nearest letter of the old name at or before the position, as far as the
  // old name goes. A letter differs from its other case in bit 5 alone.
  char caseBit = 0;
  const size_t modelled = oldHostName.size() < newName.size() ? oldHostName.size() : newName.size();
  for (size_t i = 0; i < newName.size(); ++i) {
    if (i < modelled && IsLetter(oldHostName[i])) caseBit = static_cast<char>(oldHostName[i] & 0x20);
    char c = newName[i];
    hostName[i] = IsLetter(c) ? static_cast<char>((c & ~0x20) | caseBit) : c;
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
