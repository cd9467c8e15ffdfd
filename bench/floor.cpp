// SPDX-License-Identifier: MIT
// The floor of the benchmark: the file operations a wux run needs for an
// outbound, made with plain system calls and no checks, so that wux's time
// and calls over this show what the program's own code costs on top.
//
//   floor DIR [--lower]
//
// It makes the same six reads of the folder as a run (the existence test,
// the *.CLO search, the search of *.CLO again right before the sweep, the
// sweep, the *.WU_ search and the report) and the calls the design requires
// around them: a stamp of each flow file that either *.CLO search finds (one
// status call, following a link), one status call of each *.WUX entry itself
// in the read that takes the snapshot of deletable files (the first *.CLO
// search), and one before each delete (the read-only rule and the judged
// deletes need it; the floor ignores the answers). The snapshot's call is
// the judged deletes' too: a file is the one that stood there when its inode
// and change time are those the snapshot found, and a folder read gives the
// inode but no change time, while a time the run takes cannot stand in for
// it, as a file system may stamp files from a clock behind the host's. It reads each flow file the same way (64 KiB
// reads up to the end), and each one found by the search right before the
// sweep once more (its bytes are compared too), renames each named file to its held name and back,
// deletes each unnamed one, takes each node's busy flag before the flow
// files are read and removes it after the restore (one exclusive create
// with the process id in it and one delete per flow file), and writes the
// same report through one buffered
// output. It knows the host's letter case (--lower for the lower-case series)
// instead of looking names up, trusts every name, and never asks whether an
// operation worked.
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "wux_product.h"

namespace {

// What glibc's readdir asks for per call, so folder reads cost the same.
enum : size_t { kFolderBuffer = 32 * 1024, kFlowBuffer = 64 * 1024 };

struct LinuxDirent64 {
  unsigned long long d_ino;
  long long d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

int folderFd;
bool lowerCase;

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c & ~0x20) : c; }

// ".EXT" at the end of the name, in either letter case.
bool HasExtension(const char* name, size_t length, const char* extension) {
  if (length < 5 || name[length - 4] != '.') return false;
  for (int i = 0; i < 3; ++i)
    if (Upper(name[length - 3 + i]) != extension[i]) return false;
  return true;
}

// The identity of an entry itself for the snapshot of deletable files.
void Examine(const char* name) {
  struct stat status;
  fstatat(folderFd, name, &status, AT_SYMLINK_NOFOLLOW);
}

// One read of the folder: the names with `extension`, in directory order.
// With `snapshot`, each *.WUX entry is examined as the read meets it.
std::vector<std::string> ReadFolder(const char* extension, bool snapshot = false) {
  static char buffer[kFolderBuffer];
  std::vector<std::string> names;
  int fd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      LinuxDirent64* entry = reinterpret_cast<LinuxDirent64*>(buffer + at);
      size_t length = strlen(entry->d_name);
      if (HasExtension(entry->d_name, length, extension)) names.emplace_back(entry->d_name, length);
      if (snapshot && HasExtension(entry->d_name, length, "WUX")) Examine(entry->d_name);
      at += entry->d_reclen;
    }
  }
  close(fd);
  return names;
}

// A flow file's stamp, as a search takes it of each match: one status call
// that follows a link.
void Stamp(const std::string& flowFile) {
  struct stat status;
  fstatat(folderFd, flowFile.c_str(), &status, 0);
}

// The status of the entry itself, then the delete.
void Delete(const std::string& name) {
  struct stat status;
  fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW);
  unlinkat(folderFd, name.c_str(), 0);
}

// A node's busy flag: the flow file's name with the extension BSY, in the
// host's letter case, made exclusively with the process id in it.
std::string FlagOf(const std::string& flowFile) {
  return flowFile.substr(0, flowFile.size() - 3) + (lowerCase ? "bsy" : "BSY");
}

void TakeFlag(const std::string& flowFile) {
  int fd = openat(folderFd, FlagOf(flowFile).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  char text[32];
  int length = snprintf(text, sizeof text, "%d wux\r\n", static_cast<int>(getpid()));
  if (write(fd, text, static_cast<size_t>(length)) < 0) {
  }
  close(fd);
}

void Rename(const std::string& from, const std::string& to) {
  renameat(folderFd, from.c_str(), folderFd, to.c_str());
}

// The held name and back: the last byte of the extension becomes `_`, or
// `X` in the host's letter case.
std::string WithLastByte(std::string name, char last) {
  name.back() = last;
  return name;
}

// The flow file's bytes once more, as the re-check before the sweep reads
// them.
void ReadAgain(const std::string& flowFile) {
  static char block[kFlowBuffer];
  int fd = openat(folderFd, flowFile.c_str(), O_RDONLY | O_CLOEXEC);
  while (read(fd, block, sizeof block) > 0) {
  }
  close(fd);
}

void ProtectNamedFiles(const std::string& flowFile) {
  static char block[kFlowBuffer];
  std::string text;
  int fd = openat(folderFd, flowFile.c_str(), O_RDONLY | O_CLOEXEC);
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got <= 0) break;
    text.append(block, static_cast<size_t>(got));
  }
  close(fd);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string::npos) end = text.size();
    size_t mark = text.find(".WUX", start);
    if (mark != std::string::npos && mark + 4 <= end && mark >= start + 8) {
      std::string base = text.substr(mark - 8, 8);
      if (base.find_first_of("\\/:") == std::string::npos) {
        if (lowerCase)
          for (char& c : base) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
        Rename(base + (lowerCase ? ".wux" : ".WUX"), base + (lowerCase ? ".wu_" : ".WU_"));
      }
    }
    start = end + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  lowerCase = argc > 2 && strcmp(argv[2], "--lower") == 0;
  static char output[64 * 1024];
  setvbuf(stdout, output, _IOFBF, sizeof output);
  std::string outboundPath;
  for (const char* c = argv[1]; *c; ++c) outboundPath += Upper(*c);
  if (outboundPath.empty() || outboundPath.back() != '\\') outboundPath += '\\';
  fputs("\r\n" WUX_BANNER "\r\n\r\n", stdout);

  folderFd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ReadFolder("WUX");                                             // the existence test
  std::vector<std::string> flowFiles = ReadFolder("CLO", true);  // and the snapshot
  for (const std::string& flowFile : flowFiles) TakeFlag(flowFile);
  for (const std::string& flowFile : flowFiles) {
    Stamp(flowFile);
    ProtectNamedFiles(flowFile);
  }
  for (const std::string& flowFile : ReadFolder("CLO")) {  // unchanged, so no second pass
    Stamp(flowFile);
    ReadAgain(flowFile);
  }
  for (const std::string& name : ReadFolder("WUX")) Delete(name);
  for (const std::string& held : ReadFolder("WU_"))
    Rename(held, WithLastByte(held, lowerCase ? 'x' : 'X'));
  for (const std::string& flowFile : flowFiles) unlinkat(folderFd, FlagOf(flowFile).c_str(), 0);
  for (std::string& name : ReadFolder("WUX")) {
    for (char& c : name) c = Upper(c);
    fputs(outboundPath.c_str(), stdout);
    fputs(name.c_str(), stdout);
    fputs(" still in outbound\r\n", stdout);
  }
  fflush(stdout);
  return 0;
}
