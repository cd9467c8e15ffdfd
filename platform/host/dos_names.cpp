// SPDX-License-Identifier: MIT
#include "dos_names.h"

static bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
static bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
static bool IsLetter(char c) { return IsLower(c) || IsUpper(c); }
static char Upper(char c) { return IsLower(c) ? static_cast<char>(c & ~0x20) : c; }
static char Lower(char c) { return IsUpper(c) ? static_cast<char>(c | 0x20) : c; }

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

// The bytes no 8.3 name may hold, as a table: every folder read asks about
// each byte of every name.
struct ForbiddenBytes {
  bool table[256];
  constexpr ForbiddenBytes() : table() {
    for (int c = 0; c < 256; ++c) table[c] = c < 0x20 || c == 0x7F || c == ' ';
    for (const char* f = "\"*+,/:;<=>?[\\]|"; *f; ++f) table[static_cast<unsigned char>(*f)] = true;
  }
};
static constexpr ForbiddenBytes kForbidden;

static bool IsForbiddenByte(unsigned char c) { return kForbidden.table[c]; }

// Splits at the one dot; false when the name has more than one.
static bool SplitName(std::string_view name, std::string_view* base, std::string_view* extension,
                      bool* hasDot) {
  size_t dot = name.find('.');
  *hasDot = dot != std::string_view::npos;
  *base = name.substr(0, dot);
  *extension = *hasDot ? name.substr(dot + 1) : std::string_view();
  return !*hasDot || extension->find('.') == std::string_view::npos;
}

// One pass over the name: every look-up by name and every new entry of a
// folder read asks this.
static bool IsShortNameWith(std::string_view name, bool allowWildcards) {
  size_t dot = std::string_view::npos;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c == '.') {
      if (dot != std::string_view::npos) return false;  // a second dot
      dot = i;
      continue;
    }
    if (allowWildcards && (c == '*' || c == '?')) continue;
    if (IsForbiddenByte(static_cast<unsigned char>(c))) return false;
  }
  bool hasDot = dot != std::string_view::npos;
  size_t baseLength = hasDot ? dot : name.size();
  size_t extensionLength = hasDot ? name.size() - dot - 1 : 0;
  if (baseLength == 0 || baseLength > 8 || extensionLength > 3) return false;
  if (hasDot && extensionLength == 0 && !allowWildcards) return false;
  return true;
}

bool IsShortName(std::string_view name) { return IsShortNameWith(name, false); }

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

static void FillField(std::string_view text, char* field, size_t width) {
  size_t i = 0;
  for (; i < width && i < text.size(); ++i) {
    if (text[i] == '*') {
      for (; i < width; ++i) field[i] = '?';
      return;
    }
    field[i] = Upper(text[i]);
  }
  for (; i < width; ++i) field[i] = ' ';
}

bool ParseDosPattern(std::string_view pattern, DosPattern* parsed) {
  if (!IsShortNameWith(pattern, true)) return false;
  std::string_view base, extension;
  bool hasDot;
  SplitName(pattern, &base, &extension, &hasDot);
  FillField(base, parsed->base, 8);
  FillField(extension, parsed->extension, 3);
  return true;
}

static bool MatchesField(const char* field, size_t width, std::string_view text) {
  for (size_t i = 0; i < width; ++i) {
    char actual = i < text.size() ? text[i] : ' ';
    if (field[i] != '?' && field[i] != actual) return false;
  }
  return text.size() <= width;
}

bool MatchesDosPattern(const DosPattern& pattern, std::string_view shortName) {
  std::string_view base, extension;
  bool hasDot;
  if (!SplitName(shortName, &base, &extension, &hasDot)) return false;
  return MatchesField(pattern.base, 8, base) && MatchesField(pattern.extension, 3, extension);
}

std::string KeepLetterCase(std::string_view oldHostName, std::string_view newName) {
  std::string result = UpperDosName(newName);
  for (size_t i = 0; i < result.size(); ++i) {
    if (!IsLetter(result[i])) continue;
    char model = 0;
    if (i < oldHostName.size() && IsLetter(oldHostName[i])) {
      model = oldHostName[i];
    } else {
      for (size_t j = i < oldHostName.size() ? i : oldHostName.size(); j > 0; --j)
        if (IsLetter(oldHostName[j - 1])) {
          model = oldHostName[j - 1];
          break;
        }
    }
    if (IsLower(model)) result[i] = Lower(result[i]);
  }
  return result;
}

size_t NameStartOf(std::string_view path) {
  // A scan from the end: the layers split every name they are given.
  for (size_t at = path.size(); at > 0; --at) {
    char c = path[at - 1];
    if (c == '\\' || c == '/' || c == ':') return at;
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
