// SPDX-License-Identifier: MIT
// A small model of the two rules that decide which files a flow file keeps,
// written apart from the program so that the fuzz targets can check one
// against the other:
//
// - the line rule: a line ends at CR; an LF right behind that CR belongs to
//   it; the end of the file ends a line too; no other byte means anything.
//   A line longer than the room for it keeps its first `room` bytes, and
//   the file is then not seen whole: what the rest names is not known.
// - the mark and base rule: the mark is the first ".WUX" (byte-exact) of a
//   line; the base is the eight bytes right in front of it, or nothing when
//   fewer than eight stand there; only a base without `\`, `/` and `:`
//   names a file, and it names it in the outbound.
#ifndef WUX_TESTS_FUZZ_MODEL_H
#define WUX_TESTS_FUZZ_MODEL_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace model {

inline std::vector<std::string> Lines(const std::string& file, size_t room) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < file.size()) {
    size_t end = at;
    while (end < file.size() && file[end] != '\r') ++end;
    std::string line = file.substr(at, end - at);
    if (line.size() > room) line.resize(room);
    lines.push_back(line);
    at = end;
    if (at < file.size()) ++at;                                           // the CR
    if (at < file.size() && end < file.size() && file[at] == '\n') ++at;  // its LF
  }
  return lines;
}

// Whether every line of the file fits in `room` bytes.
inline bool SeenWhole(const std::string& file, size_t room) {
  for (const std::string& line : Lines(file, SIZE_MAX))
    if (line.size() > room) return false;
  return true;
}

struct Mention {
  bool mentionsWux = false;
  bool namesFile = false;
  size_t baseAt = 0;  // offset of the base in the line
  std::string base;
};

inline Mention Read(const std::string& line) {
  Mention m;
  size_t mark = std::string::npos;
  for (size_t i = 0; i + 4 <= line.size(); ++i)
    if (line[i] == '.' && line[i + 1] == 'W' && line[i + 2] == 'U' && line[i + 3] == 'X') {
      mark = i;
      break;
    }
  if (mark == std::string::npos) return m;
  m.mentionsWux = true;
  if (mark >= 8) {
    m.baseAt = mark - 8;
    m.base = line.substr(mark - 8, 8);
  }
  m.namesFile = true;
  for (char c : m.base)
    if (c == '\\' || c == '/' || c == ':') m.namesFile = false;
  return m;
}

// Whether DOS could hold a file of this base: eight bytes that may stand in
// an 8.3 name. Only such files are laid out for a whole run.
inline bool ValidBase(const std::string& base) {
  if (base.size() != 8) return false;
  for (unsigned char c : base) {
    if (c < 0x20 || c == 0x7F || c == ' ' || c == '.') return false;
    for (const char* f = "\"*+,/:;<=>?[\\]|"; *f; ++f)
      if (c == static_cast<unsigned char>(*f)) return false;
  }
  return true;
}

inline std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace model

#endif
