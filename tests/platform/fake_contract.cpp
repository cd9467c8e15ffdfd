// SPDX-License-Identifier: MIT
// The contract test of the DOS services (contract_test.cpp) on the in-memory
// DOS of the tests: loads fixture.txt as the folder C:\FIX\, lays the drive
// root's files next to it as run_contract.py does for the other platforms,
// runs the program and prints what it wrote. Exits with its return code.
//
//   fake_contract FIXTURE
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

#include "fake_dos.h"

namespace {

// As PatternByte in contract_test.cpp.
std::string PatternBytes(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes += static_cast<char>('A' + (i * 7 + i / 26) % 26);
  return bytes;
}

uint8_t AttributesOf(const std::string& letters) {
  uint8_t attributes = 0;
  for (char c : letters) {
    if (c == 'a') attributes |= 0x20;
    if (c == 'r') attributes |= 0x01;
    if (c == 'h') attributes |= 0x02;
    if (c == 's') attributes |= 0x04;
    if (c == 'd') attributes |= 0x10;
  }
  return attributes;
}

struct FileTime {
  uint16_t date;
  uint16_t time;
};

// "2021-03-04T05:06:08" as DOS packs a file time; the fixture's time is the
// local time the other runs see too (they run with TZ=UTC).
FileTime DosStampOf(const std::string& moment) {
  unsigned year, month, day, hour, minute, second;
  if (sscanf(moment.c_str(), "%u-%u-%uT%u:%u:%u", &year, &month, &day, &hour, &minute, &second) != 6)
    return FileTime{0, 0};
  return FileTime{static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day),
                  static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2))};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: fake_contract FIXTURE\n");
    return 2;
  }
  std::ifstream fixture(argv[1]);
  if (!fixture) {
    fprintf(stderr, "fake_contract: cannot read %s\n", argv[1]);
    return 2;
  }
  ResetFake();
  AddFakeFile("C:\\FIX", "", 0x10);
  std::string order;
  std::string line;
  FileTime stamp{0, 0};
  while (std::getline(fixture, line)) {
    std::istringstream fields(line);
    std::string name, attributes;
    if (!(fields >> name >> attributes) || name[0] == '#') continue;
    if (name == "@stamp") {
      stamp = DosStampOf(attributes);
      continue;
    }
    std::string bytes;
    std::getline(fields >> std::ws, bytes);
    if (bytes.size() > 1 && bytes[0] == '*') bytes = PatternBytes(std::stoul(bytes.substr(1)));
    AddFakeFile("C:\\FIX\\" + name, bytes, AttributesOf(attributes));
    Fake().files.back().date = stamp.date;
    Fake().files.back().time = stamp.time;
    order += name + "\r\n";
  }
  const std::string tail = "C:\\ two words";
  AddFakeFile("C:\\TAIL.TXT", tail);
  // The in-memory DOS searches in the order its files were added, has every
  // attribute and no known deviation.
  AddFakeFile("C:\\ORDER.TXT", order);
  AddFakeFile("C:\\DEVIATE.TXT", "");
  int returnCode = RunFakeProgram(tail);
  fwrite(Fake().output.data(), 1, Fake().output.size(), stdout);
  return returnCode;
}
