// SPDX-License-Identifier: MIT
// The contract of the DOS services (platform/dos.h), written once and run
// against every implementation: the POSIX layer, the Win32 layer under Wine,
// the MS-DOS layer in DOSBox and the in-memory DOS of the tests.
//
// The program uses nothing but the services of dos.h, so that the same source
// builds freestanding for DOS. It cannot make files, so run_contract.py (or
// fake_contract.cpp for the in-memory DOS) lays out a drive root before it
// starts:
//   FIX\          the folder of fixture.txt, entry by entry
//   TAIL.TXT      the exact command tail the program is given
//   ORDER.TXT     FIX's entries in the order the platform lists them
//   DEVIATE.TXT   the names of the known deviations of this platform, one a
//                 line; a case that one of them breaks is skipped by name
// The command tail starts with the drive root (no blank in it).
//
// Prints one line per failed check, one per skipped case, and a closing
// "N passed, N failed, N skipped" line over the cases; the return
// code is 1 when a case failed.
#include "../../platform/dos.h"

namespace {

// ---- bytes and output -------------------------------------------------

uint16_t LengthOf(const char* text) {
  uint16_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

bool SameBytes(const char* a, uint16_t aLength, const char* b, uint16_t bLength) {
  if (aLength != bLength) return false;
  for (uint16_t i = 0; i < aLength; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool SameText(const char* a, const char* b) { return SameBytes(a, LengthOf(a), b, LengthOf(b)); }

// A line of text being put together; what does not fit is dropped. The
// DOS stack is small: every Text is static, and cleared where it is used.
struct Text {
  char bytes[700];
  uint16_t length;

  void AddBytes(const char* data, uint16_t count) {
    for (uint16_t i = 0; i < count && length + 1u < sizeof bytes; ++i) bytes[length++] = data[i];
    bytes[length] = '\0';
  }
  void Add(const char* text) { AddBytes(text, LengthOf(text)); }
  void AddNumber(uint32_t n) {
    char digits[10];
    uint16_t count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    while (count > 0) AddBytes(&digits[--count], 1);
  }
  // Bytes as the reader can see them: printable ones as they are.
  void AddQuoted(const char* data, uint16_t count) {
    Add("\"");
    for (uint16_t i = 0; i < count; ++i) {
      uint8_t byte = static_cast<uint8_t>(data[i]);
      if (byte >= 0x20 && byte < 0x7F && byte != '"') {
        AddBytes(&data[i], 1);
      } else {
        Add("\\x");
        const char* hex = "0123456789ABCDEF";
        AddBytes(&hex[byte >> 4], 1);
        AddBytes(&hex[byte & 15], 1);
      }
    }
    Add("\"");
  }
  void Clear() {
    length = 0;
    bytes[0] = '\0';
  }
};

void Say(const Text& text) {
  uint16_t written;
  DosWrite(kDosStandardOutput, text.bytes, text.length, &written);
}

// ---- cases and checks -------------------------------------------------

uint16_t casesPassed, casesFailed, casesSkipped;
const char* currentCase;
bool currentFailed;

void Failed(const Text& what) {
  static Text line;
  line.Clear();
  line.Add("FAIL ");
  line.Add(currentCase);
  line.Add(": ");
  line.Add(what.bytes);
  line.Add("\r\n");
  Say(line);
  currentFailed = true;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  static Text text;
  text.Clear();
  text.Add(what);
  Failed(text);
}

// A failed service, and the error code DosLastError gives right after it.
void CheckFailure(bool succeeded, uint16_t expectedError, const char* what) {
  static Text text;
  text.Clear();
  text.Add(what);
  if (succeeded) {
    text.Add(": succeeded, expected to fail");
    Failed(text);
    return;
  }
  uint16_t error = DosLastError();
  if (expectedError != 0 && error != expectedError) {
    text.Add(": error ");
    text.AddNumber(error);
    text.Add(", expected ");
    text.AddNumber(expectedError);
    Failed(text);
  }
}

void CheckNumber(uint32_t got, uint32_t expected, const char* what) {
  if (got == expected) return;
  static Text text;
  text.Clear();
  text.Add(what);
  text.Add(": ");
  text.AddNumber(got);
  text.Add(", expected ");
  text.AddNumber(expected);
  Failed(text);
}

void CheckBytes(const char* got, uint16_t gotLength, const char* expected, uint16_t expectedLength,
                const char* what) {
  if (SameBytes(got, gotLength, expected, expectedLength)) return;
  static Text text;
  text.Clear();
  text.Add(what);
  text.Add(": ");
  text.AddQuoted(got, gotLength);
  text.Add(", expected ");
  text.AddQuoted(expected, expectedLength);
  Failed(text);
}

// The drive root, the deviations and the listing order (see the top).
char root[128];
char deviations[256];
uint16_t deviationsLength;
char order[512];
uint16_t orderLength;

// The first of the blank-separated deviation names in `names` that this
// platform has, or nullptr.
const char* DeviationAmong(const char* names, Text* found) {
  uint16_t i = 0;
  while (names[i] != '\0') {
    while (names[i] == ' ') ++i;
    uint16_t start = i;
    while (names[i] != '\0' && names[i] != ' ') ++i;
    if (i == start) break;
    // Each line of DEVIATE.TXT is one name.
    uint16_t line = 0;
    while (line < deviationsLength) {
      uint16_t end = line;
      while (end < deviationsLength && deviations[end] != '\r' && deviations[end] != '\n') ++end;
      if (SameBytes(deviations + line, end - line, names + start, i - start)) {
        found->AddBytes(names + start, i - start);
        return found->bytes;
      }
      line = end;
      while (line < deviationsLength && (deviations[line] == '\r' || deviations[line] == '\n')) ++line;
    }
  }
  return nullptr;
}

// Starts a case; false when a deviation named in `skipWhen` skips it.
bool BeginCase(const char* name, const char* skipWhen = "") {
  currentCase = name;
  currentFailed = false;
  static Text deviation;
  deviation.Clear();
  if (DeviationAmong(skipWhen, &deviation) == nullptr) return true;
  static Text line;
  line.Clear();
  line.Add("skip ");
  line.Add(name);
  line.Add(": deviation ");
  line.Add(deviation.bytes);
  line.Add("\r\n");
  Say(line);
  ++casesSkipped;
  return false;
}

void EndCase() {
  if (currentFailed)
    ++casesFailed;
  else
    ++casesPassed;
}

// ---- names and files --------------------------------------------------

// A full DOS name, NUL-terminated; one too long for it is cut, and then
// names nothing the checks expect.
struct Name {
  char text[160];
};

// `name` below the drive root.
Name InRoot(const char* name) {
  static Text text;
  text.Clear();
  text.Add(root);
  text.Add(name);
  Name full;
  uint16_t length = text.length < sizeof full.text ? text.length : sizeof full.text - 1;
  for (uint16_t i = 0; i < length; ++i) full.text[i] = text.bytes[i];
  full.text[length] = '\0';
  return full;
}

Name InFixture(const char* name) {
  static Text text;
  text.Clear();
  text.Add("FIX\\");
  text.Add(name);
  return InRoot(text.bytes);
}

// Reads a whole file of at most `capacity` bytes; false when it cannot.
bool ReadWhole(const char* name, char* buffer, uint16_t capacity, uint16_t* length) {
  DosHandle handle;
  if (!DosOpen(name, kDosOpenReadOnly, &handle)) return false;
  *length = 0;
  bool ok = true;
  for (;;) {
    uint16_t got = 0;
    if (!DosRead(handle, buffer + *length, capacity - *length, &got)) {
      ok = false;
      break;
    }
    if (got == 0 || *length + got == capacity) {
      *length += got;
      break;
    }
    *length += got;
  }
  DosClose(handle);
  return ok;
}

// Whether a search for exactly `name` finds it, of any kind.
DosFindData probeArea;
bool Exists(const char* name) {
  DosSetTransferArea(&probeArea);
  return DosFindFirst(name, kDosHidden | kDosSystem | kDosDirectory);
}

// The byte at `position` of a "*N" file of the fixture.
char PatternByte(uint32_t position) {
  return static_cast<char>('A' + (position * 7 + position / 26) % 26);
}

// ---- name lists in the platform's order -------------------------------

struct Names {
  char name[32][13];
  uint16_t count;

  void Clear() { count = 0; }
  void Add(const char* text, uint16_t length) {
    if (count == 32 || length > 12) return;
    for (uint16_t i = 0; i < length; ++i) name[count][i] = text[i];
    name[count][length] = '\0';
    ++count;
  }
  void AddWords(const char* words) {
    uint16_t i = 0;
    for (;;) {
      while (words[i] == ' ') ++i;
      if (words[i] == '\0') return;
      uint16_t start = i;
      while (words[i] != '\0' && words[i] != ' ') ++i;
      Add(words + start, i - start);
    }
  }
  void Format(Text* text) const {
    text->Add("[");
    for (uint16_t i = 0; i < count; ++i) {
      if (i) text->Add(" ");
      text->Add(name[i]);
    }
    text->Add("]");
  }
};

bool SameNames(const Names& a, const Names& b) {
  if (a.count != b.count) return false;
  for (uint16_t i = 0; i < a.count; ++i)
    if (!SameText(a.name[i], b.name[i])) return false;
  return true;
}

// Where ORDER.TXT puts `name`; names it does not hold come last, by name.
uint16_t OrderOf(const char* name) {
  uint16_t index = 0;
  uint16_t line = 0;
  while (line < orderLength) {
    uint16_t end = line;
    while (end < orderLength && order[end] != '\r' && order[end] != '\n') ++end;
    if (end > line && SameBytes(order + line, end - line, name, LengthOf(name))) return index;
    if (end > line) ++index;
    line = end;
    while (line < orderLength && (order[line] == '\r' || order[line] == '\n')) ++line;
  }
  return 0xFFFF;
}

bool Before(const char* a, const char* b, bool byName) {
  uint16_t orderA = byName ? 0xFFFF : OrderOf(a), orderB = byName ? 0xFFFF : OrderOf(b);
  if (orderA != orderB) return orderA < orderB;
  for (uint16_t i = 0;; ++i) {
    if (a[i] != b[i]) return static_cast<uint8_t>(a[i]) < static_cast<uint8_t>(b[i]);
    if (a[i] == '\0') return false;
  }
}

void Sort(Names* names, bool byName) {
  for (uint16_t i = 1; i < names->count; ++i)
    for (uint16_t j = i; j > 0 && Before(names->name[j], names->name[j - 1], byName); --j) {
      char swap[13];
      for (uint16_t k = 0; k < 13; ++k) swap[k] = names->name[j][k];
      for (uint16_t k = 0; k < 13; ++k) names->name[j][k] = names->name[j - 1][k];
      for (uint16_t k = 0; k < 13; ++k) names->name[j - 1][k] = swap[k];
    }
}

void CheckNames(const Names& got, const char* expectedWords, bool byName, const char* what) {
  static Names expected;
  expected.Clear();
  expected.AddWords(expectedWords);
  Sort(&expected, byName);
  static Names seen;
  seen = got;
  if (byName) Sort(&seen, true);
  if (SameNames(seen, expected)) return;
  static Text text;
  text.Clear();
  text.Add(what);
  text.Add(": ");
  got.Format(&text);
  text.Add(", expected ");
  expected.Format(&text);
  Failed(text);
}

// Every name a search returns, to its end, which must be "no more files".
// A match that the mask does not allow (a folder, a label) is a failure.
const Names& SearchAll(const char* pattern, uint8_t mask) {
  static DosFindData area;
  DosSetTransferArea(&area);
  static Names names;
  names.Clear();
  bool found = DosFindFirst(pattern, mask);
  uint16_t turns = 0;
  while (found && turns++ < 64) {
    names.Add(area.name, LengthOf(area.name));
    uint8_t unasked = static_cast<uint8_t>((kDosDirectory | kDosVolumeLabel) & ~mask);
    if (area.attribute & unasked) {
      static Text text;
      text.Clear();
      text.Add("a match the mask does not allow: ");
      text.Add(area.name);
      text.Add(", attribute ");
      text.AddNumber(area.attribute);
      Failed(text);
    }
    found = DosFindNext();
  }
  if (!found) CheckNumber(DosLastError(), kDosNoMoreFiles, "error at the end of the search");
  return names;
}

// ---- the cases --------------------------------------------------------

// A case names the deviations that break it; run_contract.py tells what
// each one is and which platform has it.

struct SearchCase {
  const char* name;
  const char* pattern;  // below FIX
  uint8_t mask;
  const char* expected;  // in any order: the platform's listing order is checked
  const char* skipWhen;
};

const SearchCase kSearchCases[] = {
    {"any file: normal, archive, read-only, hidden and system files, no folder", "*.DAT", kDosAnyFile,
     "N.DAT A.DAT R.DAT H.DAT S.DAT", ""},
    {"mask 0: normal, archive and read-only files only", "*.DAT", 0, "N.DAT A.DAT R.DAT",
     "no-attributes no-hidden-system"},
    {"the hidden bit adds hidden files", "*.DAT", kDosHidden, "N.DAT A.DAT R.DAT H.DAT",
     "no-attributes no-hidden-system"},
    {"the system bit adds system files", "*.DAT", kDosSystem, "N.DAT A.DAT R.DAT S.DAT",
     "no-attributes no-hidden-system"},
    {"the folder bit adds folders, not hidden files", "*.DAT", kDosDirectory,
     "N.DAT A.DAT R.DAT SUB.DAT", "no-attributes no-hidden-system"},
    {"any file and the folder bit", "*.DAT", kDosAnyFile | kDosDirectory,
     "N.DAT A.DAT R.DAT H.DAT S.DAT SUB.DAT", ""},
    {"every file of the folder, in the platform's order", "*.*", kDosAnyFile,
     "N.DAT A.DAT R.DAT H.DAT S.DAT DATA.TXT BIG.TXT W1.TXT W2.TXT W3.TXT W4.TXT W5.TXT "
     "X1.TXT X2.TXT X3.TXT RA.TXT RB.TXT RN.TXT RO.TXT RH.TXT DEL.TXT DELR.TXT DELH.TXT DELS.TXT",
     ""},
    {"an exact name", "DATA.TXT", kDosAnyFile, "DATA.TXT", ""},
    {"a lower-case pattern finds the upper-case name", "data.txt", kDosAnyFile, "DATA.TXT", ""},
    {"? and * match by the DOS rules", "W?.T*", kDosAnyFile, "W1.TXT W2.TXT W3.TXT W4.TXT W5.TXT", ""},
    {"a pattern without a dot matches names without an extension only", "R*",
     kDosAnyFile | kDosDirectory, "RF", ""},
    {"a folder by its exact name only with the folder bit", "SUB.DAT", kDosAnyFile, "", ""},
    {"a folder by its exact name with the folder bit", "SUB.DAT", kDosDirectory, "SUB.DAT", ""},
};

void TestSearches() {
  for (const SearchCase& c : kSearchCases) {
    if (!BeginCase(c.name, c.skipWhen)) continue;
    Name pattern = InFixture(c.pattern);
    const Names& got = SearchAll(pattern.text, c.mask);
    CheckNames(got, c.expected, false, "found");
    EndCase();
  }
  if (BeginCase("the root: no folder and no volume label with any file")) {
    const Names& got = SearchAll(InRoot("*.*").text, kDosAnyFile);
    CheckNames(got, "TAIL.TXT ORDER.TXT DEVIATE.TXT", true, "found");
    EndCase();
  }
}

struct FailedSearchCase {
  const char* name;
  const char* pattern;  // below the root
  uint16_t error;
};

const FailedSearchCase kFailedSearchCases[] = {
    {"a search without a match: no more files", "FIX\\*.NOP", kDosNoMoreFiles},
    {"an exact name without a match: no more files", "FIX\\NONE.TXT", kDosNoMoreFiles},
    {"a search in a missing folder: path not found", "NODIR\\*.*", kDosPathNotFound},
};

void TestFailedSearches() {
  static DosFindData area;
  for (const FailedSearchCase& c : kFailedSearchCases) {
    if (!BeginCase(c.name)) continue;
    DosSetTransferArea(&area);
    CheckFailure(DosFindFirst(InRoot(c.pattern).text, kDosAnyFile | kDosDirectory), c.error,
                 "find first");
    EndCase();
  }
}

struct AttributeCase {
  const char* name;
  const char* file;
  uint8_t attributes;  // of read-only, hidden, system and folder
  uint32_t size;       // of a file
  const char* skipWhen;
};

const AttributeCase kAttributeCases[] = {
    {"the attributes, size, date and time of N.DAT", "N.DAT", 0, 6, ""},
    {"the attributes, size, date and time of A.DAT", "A.DAT", 0, 7, ""},
    {"the attributes, size, date and time of R.DAT", "R.DAT", kDosReadOnly, 9,
     "no-attributes read-only-unseen"},
    {"the attributes, size, date and time of H.DAT", "H.DAT", kDosHidden, 6,
     "no-attributes no-hidden-system"},
    {"the attributes, size, date and time of S.DAT", "S.DAT", kDosSystem, 6,
     "no-attributes no-hidden-system"},
    {"the attributes, size, date and time of SUB.DAT", "SUB.DAT", kDosDirectory, 0, ""},
    {"the attributes, size, date and time of DATA.TXT", "DATA.TXT", 0, 10, ""},
    {"the attributes, size, date and time of BIG.TXT", "BIG.TXT", 0, 5000, ""},
};

// The "@stamp" of fixture.txt, 2021-03-04 05:06:08, as DOS keeps it: the
// date as years since 1980, month, day; the time as hours, minutes, seconds/2.
enum : uint16_t {
  kStampDate = (2021 - 1980) << 9 | 3 << 5 | 4,
  kStampTime = 5 << 11 | 6 << 5 | 8 / 2,
};

void TestAttributesAndSizes() {
  static DosFindData area;
  for (const AttributeCase& c : kAttributeCases) {
    if (!BeginCase(c.name, c.skipWhen)) continue;
    DosSetTransferArea(&area);
    bool found =
        DosFindFirst(InFixture(c.file).text, kDosHidden | kDosSystem | kDosDirectory | kDosWithStamp);
    Check(found, "found");
    if (found) {
      const uint8_t shown = kDosReadOnly | kDosHidden | kDosSystem | kDosDirectory;
      CheckNumber(area.attribute & shown, c.attributes, "attributes");
      uint32_t size = area.stamp.size[0] | static_cast<uint32_t>(area.stamp.size[1]) << 8 |
                      static_cast<uint32_t>(area.stamp.size[2]) << 16 |
                      static_cast<uint32_t>(area.stamp.size[3]) << 24;
      if (!(c.attributes & kDosDirectory)) {
        CheckNumber(size, c.size, "size with kDosWithStamp");
        CheckNumber(area.stamp.date[0] | area.stamp.date[1] << 8, kStampDate, "date with kDosWithStamp");
        CheckNumber(area.stamp.time[0] | area.stamp.time[1] << 8, kStampTime, "time with kDosWithStamp");
      }
    }
    EndCase();
  }
}

// The identity of a found file is the same in every stamped search while
// the file stays as it is, and tells two files apart.
void TestFoundIdentities() {
  if (!BeginCase("the identity of a found file stays while the file does")) return;
  static DosFindData area;
  static DosFileIdentity first, again, other;
  const char* files[] = {"DATA.TXT", "DATA.TXT", "BIG.TXT"};
  DosFileIdentity* identities[] = {&first, &again, &other};
  for (int i = 0; i < 3; ++i) {
    DosSetTransferArea(&area);
    Check(DosFindFirst(InFixture(files[i]).text, kDosAnyFile | kDosWithStamp), "found");
    DosFoundIdentity(&area, identities[i]);
  }
  bool same = true, differ = false;
  for (unsigned i = 0; i < kDosFileIdentityBytes; ++i) {
    same = same && first.bytes[i] == again.bytes[i];
    differ = differ || first.bytes[i] != other.bytes[i];
  }
  Check(same, "one file, one identity");
  Check(differ, "two files, two identities");
  EndCase();
}

void TestTwoTransferAreas() {
  if (!BeginCase("two transfer areas keep two searches")) return;
  static DosFindData first, second;
  static Names a;
  a.Clear();
  static Names b;
  b.Clear();
  DosSetTransferArea(&first);
  bool moreA = DosFindFirst(InFixture("*.DAT").text, kDosAnyFile);
  DosSetTransferArea(&second);
  bool moreB = DosFindFirst(InFixture("W*.TXT").text, kDosAnyFile);
  while (moreA || moreB) {
    if (moreA) {
      a.Add(first.name, LengthOf(first.name));
      DosSetTransferArea(&first);
      moreA = DosFindNext();
    }
    if (moreB) {
      b.Add(second.name, LengthOf(second.name));
      DosSetTransferArea(&second);
      moreB = DosFindNext();
    }
    if (a.count + b.count > 40) break;
  }
  CheckNames(a, "N.DAT A.DAT R.DAT H.DAT S.DAT", false, "the first area's search");
  CheckNames(b, "W1.TXT W2.TXT W3.TXT W4.TXT W5.TXT", false, "the second area's search");
  EndCase();
}

// The walk of W*.TXT: after the first match, the last one still to come is
// deleted and the second still to come is renamed away. The rest of the walk
// returns the others still to come, once each, and "no more files" at the end.
void TestWalkWithDeletes() {
  if (!BeginCase("a delete and a rename away between find first and find next do not disturb the walk"))
    return;
  static DosFindData area;
  static Names rest;
  rest.Clear();
  DosSetTransferArea(&area);
  if (!DosFindFirst(InFixture("W*.TXT").text, kDosAnyFile)) {
    Check(false, "find first");
    EndCase();
    return;
  }
  static Names expected;
  expected.Clear();
  expected.AddWords("W1.TXT W2.TXT W3.TXT W4.TXT W5.TXT");
  Sort(&expected, false);
  for (uint16_t i = 0; i < expected.count; ++i)
    if (!SameText(expected.name[i], area.name)) rest.Add(expected.name[i], LengthOf(expected.name[i]));
  Check(rest.count == 4, "the first match is one of W1.TXT to W5.TXT");
  if (rest.count == 4) {
    Check(DosDelete(InFixture(rest.name[3]).text), "delete one still to come");
    static Text away;
    away.Clear();
    away.Add("V");
    away.Add(rest.name[1] + 1);
    Check(DosRename(InFixture(rest.name[1]).text, InFixture(away.bytes).text), "rename one away");
    static Names seen;
    seen.Clear();
    DosSetTransferArea(&area);
    bool found;
    uint16_t turns = 0;
    while ((found = DosFindNext()) && turns++ < 16) seen.Add(area.name, LengthOf(area.name));
    if (!found) CheckNumber(DosLastError(), kDosNoMoreFiles, "error at the end of the walk");
    static Text expectedRest;
    expectedRest.Clear();
    expectedRest.Add(rest.name[0]);
    expectedRest.Add(" ");
    expectedRest.Add(rest.name[2]);
    CheckNames(seen, expectedRest.bytes, false, "the rest of the walk");
  }
  EndCase();
}

// The walk of X*.TXT: the first match is renamed to XZ.TXT, which the
// pattern matches too; the walk does not meet it again.
void TestWalkWithRenameInto() {
  if (!BeginCase("a file renamed to a name the running search matches is not found again",
                 "rename-moves-entry"))
    return;
  static DosFindData area;
  DosSetTransferArea(&area);
  if (!DosFindFirst(InFixture("X*.TXT").text, kDosAnyFile)) {
    Check(false, "find first");
    EndCase();
    return;
  }
  static Names seen;
  seen.Clear();
  seen.Add(area.name, LengthOf(area.name));
  Check(DosRename(InFixture(area.name).text, InFixture("XZ.TXT").text), "rename the first to XZ.TXT");
  DosSetTransferArea(&area);
  bool found;
  uint16_t turns = 0;
  while ((found = DosFindNext()) && turns++ < 16) seen.Add(area.name, LengthOf(area.name));
  if (!found) CheckNumber(DosLastError(), kDosNoMoreFiles, "error at the end of the walk");
  CheckNames(seen, "X1.TXT X2.TXT X3.TXT", false, "the walk");
  EndCase();
}

struct RenameCase {
  const char* name;
  const char* from;  // below the root
  const char* to;
  bool succeeds;
  uint16_t error;  // 0: any
  const char* skipWhen;
};

const RenameCase kRenameCases[] = {
    {"a file is renamed", "FIX\\RN.TXT", "FIX\\RN.NEW", true, 0, ""},
    {"a read-only file is renamed", "FIX\\RO.TXT", "FIX\\RO.NEW", true, 0, ""},
    {"a hidden file is renamed", "FIX\\RH.TXT", "FIX\\RH.NEW", true, 0, ""},
    {"a lower-case name is renamed", "fix\\rn.new", "fix\\rn.txt", true, 0, ""},
    {"never onto an existing file", "FIX\\RA.TXT", "FIX\\RB.TXT", false, kDosAccessDenied, ""},
    {"never onto an existing file in another letter case", "FIX\\RA.TXT", "FIX\\rb.txt", false,
     kDosAccessDenied, ""},
    {"never onto a read-only file", "FIX\\RA.TXT", "FIX\\R.DAT", false, kDosAccessDenied, ""},
    {"never onto a hidden file", "FIX\\RA.TXT", "FIX\\H.DAT", false, kDosAccessDenied, ""},
    {"never onto a system file", "FIX\\RA.TXT", "FIX\\S.DAT", false, kDosAccessDenied, ""},
    {"never onto a folder", "FIX\\RA.TXT", "FIX\\SUB.DAT", false, kDosAccessDenied, ""},
    {"never a folder", "FIX\\RF", "FIX\\RG", false, 0, ""},
    {"a missing file: file not found", "FIX\\NONE.TXT", "FIX\\NONE.NEW", false, kDosFileNotFound, ""},
    {"in a missing folder: path not found", "NODIR\\RA.TXT", "NODIR\\RB.TXT", false, kDosPathNotFound,
     "missing-folder-not-found"},
    {"a wildcard in the new name: file not found", "FIX\\RA.TXT", "FIX\\R*.NEW", false, kDosFileNotFound,
     ""},
    {"a wildcard in the old name: file not found", "FIX\\RA.T?T", "FIX\\RC.TXT", false, kDosFileNotFound,
     ""},
};

void TestRenames() {
  for (const RenameCase& c : kRenameCases) {
    if (!BeginCase(c.name, c.skipWhen)) continue;
    Name from = InRoot(c.from), to = InRoot(c.to);
    bool fromBefore = Exists(from.text), toBefore = Exists(to.text);
    bool renamed = DosRename(from.text, to.text);
    if (c.succeeds)
      Check(renamed, "renamed");
    else
      CheckFailure(renamed, c.error, "rename");
    bool moved = c.succeeds && renamed;
    Check(Exists(from.text) == (fromBefore && !moved),
          moved ? "the old name is gone" : "the old name stays");
    Check(Exists(to.text) == (toBefore || moved),
          moved ? "the new name is there" : "the new name stays as it was");
    EndCase();
  }
  if (BeginCase("a renamed file keeps its bytes, a refused rename changes none")) {
    char bytes[8];
    uint16_t length = 0;
    Check(ReadWhole(InFixture("RN.TXT").text, bytes, sizeof bytes, &length), "read RN.TXT");
    CheckBytes(bytes, length, "rn", 2, "RN.TXT after two renames");
    Check(ReadWhole(InFixture("RA.TXT").text, bytes, sizeof bytes, &length), "read RA.TXT");
    CheckBytes(bytes, length, "ra", 2, "RA.TXT");
    Check(ReadWhole(InFixture("RB.TXT").text, bytes, sizeof bytes, &length), "read RB.TXT");
    CheckBytes(bytes, length, "rb", 2, "RB.TXT");
    static DosFindData area;
    DosSetTransferArea(&area);
    Check(DosFindFirst(InFixture("RF").text, kDosDirectory) && (area.attribute & kDosDirectory),
          "RF is still a folder");
    EndCase();
  }
}

struct DeleteCase {
  const char* name;
  const char* file;  // below the root
  bool succeeds;
  uint16_t error;
  const char* stays;  // files below FIX that must still be there
  const char* skipWhen;
};

const DeleteCase kDeleteCases[] = {
    {"a wildcard name deletes nothing", "FIX\\DE*.TXT", false, 0, "DEL.TXT DELR.TXT DELH.TXT DELS.TXT",
     ""},
    {"a file is deleted", "FIX\\DEL.TXT", true, 0, "", ""},
    {"a hidden file is deleted", "FIX\\DELH.TXT", true, 0, "", ""},
    {"a system file is deleted", "FIX\\DELS.TXT", true, 0, "", ""},
    {"never a read-only file", "FIX\\DELR.TXT", false, kDosAccessDenied, "DELR.TXT",
     "no-attributes read-only-deleted"},
    {"never a folder", "FIX\\SUB.DAT", false, 0, "SUB.DAT", ""},
    {"a folder: access denied", "FIX\\SUB.DAT", false, kDosAccessDenied, "SUB.DAT",
     "folder-delete-not-found"},
    {"a missing file: file not found", "FIX\\NONE.TXT", false, kDosFileNotFound, "", ""},
    {"in a missing folder: path not found", "NODIR\\DEL.TXT", false, kDosPathNotFound, "",
     "missing-folder-not-found"},
};

void TestDeletes() {
  for (const DeleteCase& c : kDeleteCases) {
    if (!BeginCase(c.name, c.skipWhen)) continue;
    Name name = InRoot(c.file);
    bool deleted = DosDelete(name.text);
    if (c.succeeds) {
      Check(deleted, "deleted");
      Check(!Exists(name.text), "it is gone");
    } else {
      CheckFailure(deleted, c.error, "delete");
    }
    static Names stays;
    stays.Clear();
    stays.AddWords(c.stays);
    for (uint16_t i = 0; i < stays.count; ++i) {
      static Text what;
      what.Clear();
      what.Add(stays.name[i]);
      what.Add(" is still there");
      Check(Exists(InFixture(stays.name[i]).text), what.bytes);
    }
    EndCase();
  }
}

struct CreateFailureCase {
  const char* name;
  const char* file;  // below the root
  uint16_t error;
  const char* skipWhen;
};

const CreateFailureCase kCreateFailureCases[] = {
    {"never over a file", "FIX\\DATA.TXT", kDosFileExists, ""},
    {"never over a file in another letter case", "fix\\data.txt", kDosFileExists, ""},
    {"never over a read-only file", "FIX\\R.DAT", kDosFileExists, ""},
    {"never over a hidden file", "FIX\\H.DAT", kDosFileExists, ""},
    {"never over a folder", "FIX\\SUB.DAT", kDosFileExists, ""},
    {"in a missing folder: path not found", "NODIR\\NEW.BSY", kDosPathNotFound,
     "missing-folder-not-found"},
    {"a wildcard name: file not found", "FIX\\NEW.B?Y", kDosFileNotFound, ""},
};

// Makes `name` with `bytes`; false when any step fails.
bool MakeFile(const char* name, const char* caseOf, const char* bytes) {
  DosHandle handle;
  if (!DosCreateNew(name, caseOf, &handle)) return false;
  uint16_t written = 0;
  bool wrote = DosWrite(handle, bytes, LengthOf(bytes), &written) && written == LengthOf(bytes);
  return DosClose(handle) && wrote;
}

// The exclusive create, and what the run tells other processes by.
void TestCreates() {
  for (const CreateFailureCase& c : kCreateFailureCases) {
    if (!BeginCase(c.name, c.skipWhen)) continue;
    DosHandle handle;
    CheckFailure(DosCreateNew(InRoot(c.file).text, nullptr, &handle), c.error, "create");
    EndCase();
  }
  if (BeginCase("a refused create leaves the file as it was")) {
    char bytes[16];
    uint16_t length = 0;
    Check(ReadWhole(InFixture("DATA.TXT").text, bytes, sizeof bytes, &length), "read DATA.TXT");
    CheckBytes(bytes, length, "0123456789", 10, "DATA.TXT");
    EndCase();
  }
  if (BeginCase("a new file is made, written and found, and a second create of it fails")) {
    Check(MakeFile(InFixture("MADE.BSY").text, InFixture("DATA.TXT").text, "12 wux\r\n"), "made");
    char bytes[16];
    uint16_t length = 0;
    Check(ReadWhole(InFixture("MADE.BSY").text, bytes, sizeof bytes, &length), "read MADE.BSY");
    CheckBytes(bytes, length, "12 wux\r\n", 8, "MADE.BSY");
    DosHandle handle;
    CheckFailure(DosCreateNew(InFixture("made.bsy").text, nullptr, &handle), kDosFileExists,
                 "create again");
    Check(DosDelete(InFixture("MADE.BSY").text), "deleted");
    EndCase();
  }
  if (BeginCase(
          "a file made after the files of a pattern were fixed may be deleted if it does not match")) {
    DosFixDeletableFiles(InFixture("*.WUX").text);
    Check(MakeFile(InFixture("OWN.BSY").text, nullptr, "12 wux\r\n"), "made");
    Check(DosDelete(InFixture("OWN.BSY").text), "deleted");
    Check(!Exists(InFixture("OWN.BSY").text), "it is gone");
    EndCase();
  }
  if (BeginCase("the program's own process runs, and a pause comes back")) {
    Check(DosProcessRunning(DosProcessId()), "running");
    uint32_t before = DosMilliseconds();
    DosPause(20);
    Check(DosMilliseconds() - before < 60000u, "a short pause");
    EndCase();
  }
}

struct OpenFailureCase {
  const char* name;
  const char* file;  // below the root
  uint16_t error;
  const char* skipWhen;
};

const OpenFailureCase kOpenFailureCases[] = {
    {"open a missing file: file not found", "FIX\\NONE.TXT", kDosFileNotFound, ""},
    {"open in a missing folder: path not found", "NODIR\\DATA.TXT", kDosPathNotFound, ""},
    {"open a folder: access denied", "FIX\\SUB.DAT", kDosAccessDenied, ""},
    {"open a wildcard name: file not found", "FIX\\DATA.*", kDosFileNotFound, ""},
};

void TestOpens() {
  for (const OpenFailureCase& c : kOpenFailureCases) {
    if (!BeginCase(c.name, c.skipWhen)) continue;
    DosHandle handle;
    CheckFailure(DosOpen(InRoot(c.file).text, kDosOpenReadOnly, &handle), c.error, "open");
    EndCase();
  }
  if (BeginCase("read-only, hidden and system files open and read")) {
    struct {
      const char* name;
      const char* bytes;
    } files[] = {
        {"R.DAT", "read-only"}, {"H.DAT", "hidden"}, {"S.DAT", "system"}, {"data.txt", "0123456789"}};
    for (const auto& f : files) {
      char bytes[16];
      uint16_t length = 0;
      Check(ReadWhole(InFixture(f.name).text, bytes, sizeof bytes, &length), f.name);
      CheckBytes(bytes, length, f.bytes, LengthOf(f.bytes), f.name);
    }
    EndCase();
  }
}

// One step on DATA.TXT ("0123456789"): a read of `count` bytes that gives
// `bytes`, or a seek by `offset` from `origin` that gives `position`.
struct Step {
  bool read;
  int32_t offset;  // the count of a read
  DosSeekOrigin origin;
  const char* bytes;
  uint32_t position;
  const char* skipWhen;
};

const Step kSteps[] = {
    {true, 4, kDosFromStart, "0123", 0, ""},
    {false, -3, kDosFromCurrent, nullptr, 1, ""},
    {true, 16, kDosFromStart, "123456789", 0, ""},
    {true, 16, kDosFromStart, "", 0, ""},  // at the end: 0 bytes, no failure
    {false, -2, kDosFromEnd, nullptr, 8, ""},
    {true, 1, kDosFromStart, "8", 0, ""},
    {false, 3, kDosFromStart, nullptr, 3, ""},
    {true, 2, kDosFromStart, "34", 0, ""},
    {false, 0, kDosFromCurrent, nullptr, 5, ""},
    {false, 0, kDosFromEnd, nullptr, 10, ""},
    {true, 5, kDosFromStart, "", 0, ""},
    {false, 15, kDosFromStart, nullptr, 15, "seek-clamped"},  // past the end
    {true, 5, kDosFromStart, "", 0, ""},
    {false, -13, kDosFromCurrent, nullptr, 2, "seek-clamped"},
    {false, 0, kDosFromStart, nullptr, 0, ""},
    {true, 3, kDosFromStart, "012", 0, ""},
    {true, 0, kDosFromStart, "", 0, ""},
    {false, 2, kDosFromCurrent, nullptr, 5, ""},
    {true, 1, kDosFromStart, "5", 0, ""},
};

void TestReadAndSeek() {
  // A step that a deviation breaks is left out; the steps after it do not
  // depend on it.
  if (BeginCase("reads and seeks from start, current and end give exact positions")) {
    DosHandle handle;
    bool opened = DosOpen(InFixture("DATA.TXT").text, kDosOpenReadOnly, &handle);
    Check(opened, "open DATA.TXT");
    for (uint16_t i = 0; opened && i < sizeof kSteps / sizeof kSteps[0]; ++i) {
      const Step& s = kSteps[i];
      static Text deviation;
      deviation.Clear();
      if (DeviationAmong(s.skipWhen, &deviation) != nullptr) continue;
      static Text what;
      what.Clear();
      what.Add("step ");
      what.AddNumber(i + 1);
      if (s.read) {
        char bytes[16];
        uint16_t got = 0xFFFF;
        what.Add(" read ");
        what.AddNumber(static_cast<uint32_t>(s.offset));
        bool ok = DosRead(handle, bytes, static_cast<uint16_t>(s.offset), &got);
        Check(ok, what.bytes);
        if (ok) CheckBytes(bytes, got <= 16 ? got : 16, s.bytes, LengthOf(s.bytes), what.bytes);
      } else {
        uint32_t position = 0xFFFFFFFF;
        what.Add(" seek");
        bool ok = DosSeek(handle, s.offset, s.origin, &position);
        Check(ok, what.bytes);
        if (ok) CheckNumber(position, s.position, what.bytes);
      }
    }
    if (opened) Check(DosClose(handle), "close");
    EndCase();
  }

  if (BeginCase("a long file read in blocks with seeks back gives every byte at its position")) {
    DosHandle handle;
    bool opened = DosOpen(InFixture("BIG.TXT").text, kDosOpenReadOnly, &handle);
    Check(opened, "open BIG.TXT");
    uint32_t position = 0;
    uint16_t rounds = 0;
    static char block[700];
    while (opened && rounds++ < 40) {
      uint16_t got = 0;
      if (!DosRead(handle, block, sizeof block, &got)) {
        Check(false, "read");
        break;
      }
      uint16_t wrong = 0;
      for (uint16_t i = 0; i < got; ++i)
        if (block[i] != PatternByte(position + i)) ++wrong;
      if (wrong) {
        static Text what;
        what.Clear();
        what.Add("bytes from ");
        what.AddNumber(position);
        what.Add(" wrong: ");
        what.AddNumber(wrong);
        Check(false, what.bytes);
      }
      position += got;
      if (got == 0) break;
      // Keep 400 of every 700 bytes: move back over the other 300.
      if (got > 400) {
        uint32_t now = 0;
        Check(DosSeek(handle, 400 - got, kDosFromCurrent, &now), "seek back");
        position -= got - 400;
        CheckNumber(now, position, "position after the seek back");
      }
    }
    CheckNumber(position, 5000, "bytes read to the end");
    struct {
      int32_t offset;
      DosSeekOrigin origin;
      uint32_t position;
      uint16_t count;
      uint16_t got;
    } probes[] = {{4095, kDosFromStart, 4095, 3, 3},
                  {-1, kDosFromEnd, 4999, 10, 1},
                  {-4990, kDosFromCurrent, 10, 2, 2},
                  {0, kDosFromEnd, 5000, 10, 0}};
    for (const auto& p : probes) {
      uint32_t now = 0;
      uint16_t got = 0;
      if (!opened) break;
      bool sought = DosSeek(handle, p.offset, p.origin, &now);
      Check(sought, "seek");
      if (!sought) continue;
      CheckNumber(now, p.position, "position");
      bool read = DosRead(handle, block, p.count, &got);
      Check(read, "read after the seek");
      if (!read) continue;
      CheckNumber(got, p.got, "bytes after the seek");
      bool same = true;
      for (uint16_t i = 0; i < got && i < p.got; ++i)
        same = same && block[i] == PatternByte(p.position + i);
      Check(same, "the bytes after the seek");
    }
    if (opened) Check(DosClose(handle), "close");
    EndCase();
  }

  if (BeginCase("two handles of one file keep their own positions")) {
    DosHandle one, two;
    bool opened = DosOpen(InFixture("DATA.TXT").text, kDosOpenReadOnly, &one);
    opened = DosOpen(InFixture("DATA.TXT").text, kDosOpenReadOnly, &two) && opened;
    Check(opened, "open twice");
    if (opened) {
      char bytes[8];
      uint16_t got = 0;
      Check(DosRead(one, bytes, 4, &got), "read the first");
      CheckBytes(bytes, got, "0123", 4, "the first handle");
      Check(DosRead(two, bytes, 2, &got), "read the second");
      CheckBytes(bytes, got, "01", 2, "the second handle");
      Check(DosRead(one, bytes, 2, &got), "read the first again");
      CheckBytes(bytes, got, "45", 2, "the first handle again");
      Check(DosClose(one) && DosClose(two), "close both");
    }
    EndCase();
  }

  if (BeginCase("a closed handle: close, read and seek fail with invalid handle")) {
    DosHandle handle;
    bool opened = DosOpen(InFixture("DATA.TXT").text, kDosOpenReadOnly, &handle);
    Check(opened, "open DATA.TXT");
    if (opened) {
      Check(DosClose(handle), "close");
      char bytes[4];
      uint16_t got;
      uint32_t position;
      DosHandle unused;
      // A failure of another kind right before each: its error must not be
      // what DosLastError gives for the next one.
      DosOpen(InFixture("NONE.TXT").text, kDosOpenReadOnly, &unused);
      CheckFailure(DosClose(handle), 6, "close again");
      DosOpen(InFixture("NONE.TXT").text, kDosOpenReadOnly, &unused);
      CheckFailure(DosRead(handle, bytes, sizeof bytes, &got), 6, "read");
      DosOpen(InFixture("NONE.TXT").text, kDosOpenReadOnly, &unused);
      CheckFailure(DosSeek(handle, 0, kDosFromStart, &position), 6, "seek");
      DosOpen(InFixture("NONE.TXT").text, kDosOpenReadOnly, &unused);
      uint16_t written;
      CheckFailure(DosWrite(handle, "x", 1, &written), 6, "write");
    }
    EndCase();
  }
}

void TestCommandTail(const char* tail, uint16_t tailLength) {
  if (!BeginCase("the command tail is the argument text exactly")) return;
  static char expected[256];
  uint16_t expectedLength = 0;
  Check(ReadWhole(InRoot("TAIL.TXT").text, expected, sizeof expected, &expectedLength), "read TAIL.TXT");
  CheckBytes(tail, tailLength, expected, expectedLength, "tail");
  char small[256];
  for (uint16_t i = 0; i < sizeof small; ++i) small[i] = '#';
  if (tailLength > 0) {
    CheckNumber(DosCommandTail(small, tailLength - 1u), tailLength, "length told when it does not fit");
    bool untouched = true;
    for (uint16_t i = 0; i < sizeof small; ++i) untouched = untouched && small[i] == '#';
    Check(untouched, "nothing copied when it does not fit");
  }
  CheckNumber(DosCommandTail(small, tailLength), tailLength, "length when it just fits");
  CheckBytes(small, tailLength, tail, tailLength, "copied when it just fits");
  EndCase();
}

}  // namespace

void WuxMain() {
  static char tail[256];
  uint32_t told = DosCommandTail(tail, sizeof tail);
  uint16_t tailLength = told <= sizeof tail ? static_cast<uint16_t>(told) : 0;
  uint16_t start = 0;
  while (start < tailLength && (tail[start] == ' ' || tail[start] == '\t')) ++start;
  uint16_t end = start;
  while (end < tailLength && tail[end] != ' ' && tail[end] != '\t') ++end;
  uint16_t length = 0;
  for (uint16_t i = start; i < end && length + 2u < sizeof root; ++i) root[length++] = tail[i];
  if (length > 0 && root[length - 1] != '\\' && root[length - 1] != '/') root[length++] = '\\';
  root[length] = '\0';

  static Text line;
  line.Clear();
  bool ready = length > 0 && ReadWhole(InRoot("ORDER.TXT").text, order, sizeof order, &orderLength) &&
               ReadWhole(InRoot("DEVIATE.TXT").text, deviations, sizeof deviations, &deviationsLength);
  if (!ready) {
    line.Add("contract: no drive root with ORDER.TXT and DEVIATE.TXT given in the command tail\r\n");
    Say(line);
    DosTerminate(1);
  }

  TestCommandTail(tail, tailLength);
  TestSearches();
  TestFailedSearches();
  TestAttributesAndSizes();
  TestFoundIdentities();
  TestTwoTransferAreas();
  TestOpens();
  TestReadAndSeek();
  TestWalkWithDeletes();
  TestWalkWithRenameInto();
  TestRenames();
  TestDeletes();
  // Last: it fixes the fixture's deletable files.
  TestCreates();

  line.AddNumber(casesPassed);
  line.Add(" passed, ");
  line.AddNumber(casesFailed);
  line.Add(" failed, ");
  line.AddNumber(casesSkipped);
  line.Add(" skipped\r\n");
  Say(line);
  DosTerminate(casesFailed == 0 ? 0 : 1);
}
