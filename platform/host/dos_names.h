// SPDX-License-Identifier: MIT
// DOS name rules for the layers that show a host file system the way MS-DOS
// would: which host names a DOS program can see, how a DOS pattern matches,
// and how a rename keeps the letter case of the host name.
#ifndef WUX_PLATFORM_HOST_DOS_NAMES_H
#define WUX_PLATFORM_HOST_DOS_NAMES_H

#include <stdint.h>

#include <string>
#include <string_view>

// a to z become A to Z (and back); no other byte changes. Inline: a folder
// read asks it of every byte of every name.
inline char UpperDosByte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c & ~0x20) : c; }
inline char LowerDosByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }
std::string UpperDosName(std::string_view name);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// A valid 8.3 name: 1 to 8 base bytes, optionally a dot and 1 to 3 extension
// bytes, no blank, no control byte and none of " * + , / : ; < = > ? [ \ ] |.
bool IsShortName(std::string_view name);

bool HasWildcards(std::string_view name);

// An 8.3 name as DOS keeps it: base and extension, blank-padded, upper case.
struct DosKey {
  char bytes[11];
  bool operator==(const DosKey& other) const;
};

// False when `name` is no 8.3 name; `lowerLetters` gets bit i set for a
// lower-case letter at byte i.
bool KeyOf(std::string_view name, DosKey* key, uint16_t* lowerLetters = nullptr);
void NameOf(const DosKey& key, char name[13]);  // upper case, NUL-terminated

// A search pattern as DOS keeps it, laid out as a key: 8 + 3 bytes,
// blank-padded, with `?` where any byte (or none) matches and `*` spread to
// the end of its field.
struct DosPattern {
  char bytes[11];
};

// False when the pattern is not a valid 8.3 name with wildcards.
bool ParseDosPattern(std::string_view pattern, DosPattern* parsed);

// Whether a search of `pattern` shows the entry of this name: only an 8.3
// name is shown, in any letter case, and it must match.
bool MatchesDosPattern(const DosPattern& pattern, const DosKey& key);
bool MatchesDosPattern(const DosPattern& pattern, std::string_view name);

// The host name for `newName` (a DOS name) renamed from `oldHostName`: where
// the old name has a letter, the new letter at that position takes its case;
// a letter that replaces a non-letter takes the case of the nearest letter
// before it (upper case when there is none). Written to `hostName`, which
// holds newName.size() + 1 bytes, NUL-terminated: a rename needs no string.
void KeepLetterCase(std::string_view oldHostName, std::string_view newName, char* hostName);
// The same as a string, for a layer that joins it to a folder.
std::string KeepLetterCase(std::string_view oldHostName, std::string_view newName);

// Where the last component of a DOS path starts: right behind its last `\`,
// `/` or drive colon; 0 when it has none. Every split of a name into folder
// and last component, in either host layer, is made here.
size_t NameStartOf(std::string_view path);

// A DOS path split at its last `\` or `/`: the folder part (without the
// separator; empty for the current folder; "/" style root kept as a leading
// separator in `rooted`) and the last component. Views into the path, so a
// layer can split a name on every look-up without copying it.
struct DosPath {
  bool valid;   // false for a drive letter or any other colon
  bool rooted;  // starts with a separator
  std::string_view folder;
  std::string_view name;
};
DosPath SplitDosPath(std::string_view path);

#endif
