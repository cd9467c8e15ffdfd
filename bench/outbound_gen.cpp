// SPDX-License-Identifier: MIT
// Builds, restores and checks the synthetic outbounds of the benchmark.
//
//   outbound_gen create  DIR COUNT upper|lower   a new outbound in DIR
//   outbound_gen restore DIR COUNT upper|lower   brings back what a run deleted
//   outbound_gen check   DIR COUNT upper|lower   exits 1 unless DIR holds what a
//                                                correct run leaves behind
//   outbound_gen facts   DIR COUNT upper|lower   prints the outbound's make-up
//
// An outbound of COUNT *.WUX files: every other one, picked by a hash, is
// named by a flow file (*.CLO) of about 1,000 CR LF lines; COUNT / 10 other
// files, the flow files among them, stand beside them. All names are 8 hex
// digits, in upper-case host names or, as the second series, lower-case ones.
// The flow lines always spell ".WUX" in upper case, since that mark is
// byte-exact; the base is looked up ignoring case. Every file but the flow
// files is empty: the benchmark measures file operations, not data.
//
// Everything follows from COUNT, so a restore only creates the unnamed files
// again (a run leaves every other file as it found it).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

enum : uint32_t { kLinesPerFlowFile = 1000 };

// A bijection on 32 bits, so that distinct indices give distinct names that
// do not come out in index order.
uint32_t Scramble(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// File i of a kind: kinds keep their index ranges apart.
enum Kind : uint32_t { kWux = 0, kOther = 0x40000000, kFlow = 0x80000000 };

bool IsNamed(uint32_t i) { return (Scramble(i ^ 0x5bd1e995U) & 1) != 0; }

struct Layout {
  uint32_t count;  // *.WUX files
  bool lower;
  uint32_t named;
  uint32_t flowFiles;
  uint32_t others;  // other files, the flow files among them
};

Layout LayoutOf(uint32_t count, bool lower) {
  Layout layout{count, lower, 0, 0, count / 10};
  for (uint32_t i = 0; i < count; ++i) layout.named += IsNamed(i) ? 1 : 0;
  layout.flowFiles = (layout.named + kLinesPerFlowFile - 1) / kLinesPerFlowFile;
  if (layout.flowFiles == 0) layout.flowFiles = 1;
  if (layout.others < layout.flowFiles) layout.others = layout.flowFiles;
  return layout;
}

const char* const kOtherExtensions[] = {"PKT", "TIC", "MO0", "TU1", "REQ", "BSY", "FLO", "HLO"};

std::string Name(const Layout& layout, uint32_t id, const char* extension) {
  char text[16];
  snprintf(text, sizeof text, layout.lower ? "%08x.%s" : "%08X.%s", Scramble(id), extension);
  std::string name(text);
  if (layout.lower)
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
  return name;
}

std::string WuxName(const Layout& layout, uint32_t i) { return Name(layout, kWux + i, "WUX"); }
std::string FlowName(const Layout& layout, uint32_t k) { return Name(layout, kFlow + k, "CLO"); }
std::string OtherName(const Layout& layout, uint32_t k) {
  return Name(layout, kOther + k, kOtherExtensions[k % 8]);
}

bool CreateEmpty(int dirFd, const std::string& name, bool mayExist) {
  int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (mayExist && errno == EEXIST) return true;
    fprintf(stderr, "outbound_gen: %s: %s\n", name.c_str(), strerror(errno));
    return false;
  }
  close(fd);
  return true;
}

bool WriteFile(int dirFd, const std::string& name, const std::string& text) {
  int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

// The flow files: the named files in index order, about 1,000 lines each,
// with the usual `^` (delete after sending) and `#` (truncate) prefixes, a
// few comment lines and a few lines for files that are not *.WUX.
std::vector<std::string> FlowTexts(const Layout& layout) {
  std::vector<std::string> texts(layout.flowFiles);
  uint32_t perFile = (layout.named + layout.flowFiles - 1) / layout.flowFiles;
  uint32_t seen = 0;
  for (uint32_t i = 0; i < layout.count; ++i) {
    if (!IsNamed(i)) continue;
    std::string& text = texts[seen / (perFile ? perFile : 1)];
    if (text.empty()) {
      text += "; flow file written by the benchmark's outbound generator\r\n";
      text +=
          "^/var/spool/ftn/outbound/" + Name(Layout{0, false, 0, 0, 0}, kOther + seen, "PKT") + "\r\n";
    }
    std::string upper = WuxName(Layout{0, false, 0, 0, 0}, i);
    text += (seen % 3 == 2 ? "#/var/spool/ftn/outbound/" : "^/var/spool/ftn/outbound/") + upper + "\r\n";
    if (seen % 250 == 125) text += ";\r\n; more mail for the same link\r\n";
    ++seen;
  }
  for (std::string& text : texts)
    if (text.empty()) text = "; nothing queued\r\n";
  return texts;
}

int OpenFolder(const char* dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fprintf(stderr, "outbound_gen: %s: %s\n", dir, strerror(errno));
  return fd;
}

int Create(const char* dir, const Layout& layout) {
  if (mkdir(dir, 0755) != 0) {
    fprintf(stderr, "outbound_gen: mkdir %s: %s\n", dir, strerror(errno));
    return 1;
  }
  int dirFd = OpenFolder(dir);
  if (dirFd < 0) return 1;
  std::vector<std::string> texts = FlowTexts(layout);
  for (uint32_t k = 0; k < layout.flowFiles; ++k)
    if (!WriteFile(dirFd, FlowName(layout, k), texts[k])) return 1;
  for (uint32_t k = layout.flowFiles; k < layout.others; ++k)
    if (!CreateEmpty(dirFd, OtherName(layout, k), false)) return 1;
  for (uint32_t i = 0; i < layout.count; ++i)
    if (!CreateEmpty(dirFd, WuxName(layout, i), false)) return 1;
  close(dirFd);
  return 0;
}

int Restore(const char* dir, const Layout& layout) {
  int dirFd = OpenFolder(dir);
  if (dirFd < 0) return 1;
  for (uint32_t i = 0; i < layout.count; ++i)
    if (!IsNamed(i) && !CreateEmpty(dirFd, WuxName(layout, i), true)) return 1;
  close(dirFd);
  return 0;
}

// What a correct run leaves: the named *.WUX files, no unnamed one, no held
// name, and every other file untouched.
int Check(const char* dir, const Layout& layout) {
  std::unordered_set<std::string> named, others;
  named.reserve(layout.named);
  for (uint32_t i = 0; i < layout.count; ++i)
    if (IsNamed(i)) named.insert(WuxName(layout, i));
  for (uint32_t k = 0; k < layout.flowFiles; ++k) others.insert(FlowName(layout, k));
  for (uint32_t k = layout.flowFiles; k < layout.others; ++k) others.insert(OtherName(layout, k));
  DIR* folder = opendir(dir);
  if (folder == nullptr) return 1;
  uint32_t namedSeen = 0, othersSeen = 0, wrong = 0;
  while (struct dirent* entry = readdir(folder)) {
    std::string name(entry->d_name);
    if (name == "." || name == "..") continue;
    if (named.count(name)) {
      ++namedSeen;
    } else if (others.count(name)) {
      ++othersSeen;
    } else if (wrong++ < 5) {
      fprintf(stderr, "outbound_gen: %s: unexpected %s\n", dir, name.c_str());
    }
  }
  closedir(folder);
  if (namedSeen != layout.named || othersSeen != layout.others || wrong != 0) {
    fprintf(stderr, "outbound_gen: %s: %u of %u named, %u of %u others, %u unexpected\n", dir, namedSeen,
            layout.named, othersSeen, layout.others, wrong);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (strcmp(argv[4], "upper") != 0 && strcmp(argv[4], "lower") != 0)) {
    fprintf(stderr, "usage: outbound_gen create|restore|check|facts DIR COUNT upper|lower\n");
    return 2;
  }
  const char* dir = argv[2];
  Layout layout =
      LayoutOf(static_cast<uint32_t>(strtoul(argv[3], nullptr, 10)), strcmp(argv[4], "lower") == 0);
  std::string mode = argv[1];
  if (mode == "create") return Create(dir, layout);
  if (mode == "restore") return Restore(dir, layout);
  if (mode == "check") return Check(dir, layout);
  if (mode == "facts") {
    size_t lines = 0, bytes = 0;
    for (const std::string& text : FlowTexts(layout)) {
      bytes += text.size();
      for (char c : text) lines += c == '\r' ? 1 : 0;
    }
    printf("wux=%u named=%u flow_files=%u others=%u flow_lines=%zu flow_bytes=%zu\n", layout.count,
           layout.named, layout.flowFiles, layout.others, lines, bytes);
    return 0;
  }
  fprintf(stderr, "outbound_gen: unknown mode %s\n", argv[1]);
  return 2;
}
