// SPDX-License-Identifier: MIT
// The line rule of flow files, on the in-memory DOS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../common/fnv_hash.h"
#include "../../common/string_space.h"
#include "../../outbound/outbound.h"
#include "../../platform/dos.h"
#include "../core_test.h"
#include "fake_dos.h"

namespace {

class FlowReaderTest : public CoreTest {
 protected:
  // Every line of `bytes`, read as the protect pass reads a flow file;
  // `inDoubt` tells what the reader said of the file at its end.
  std::vector<std::string> Lines(const std::string& bytes) {
    AddFakeFile("C:\\OUT\\A.CLO", bytes);
    OpenInput(1, B("C:\\OUT\\"), B("A.CLO"));
    std::vector<std::string> lines;
    while (!AtEnd(1) && lines.size() < 100) {
      SpaceMark mark = MarkSpace();
      Bytes line = ReadLine(1);
      lines.emplace_back(line.data, line.length);
      ReleaseSpace(mark);
    }
    inDoubt = InputInDoubt(1);
    linesHash = ConsumedBytesHash(1);
    CloseChannel(1);
    // Read again whole, as the re-check before the sweep reads it.
    OpenInput(1, B("C:\\OUT\\"), B("A.CLO"));
    ReadToEnd(1);
    EXPECT_FALSE(InputInDoubt(1));
    wholeHash = ConsumedBytesHash(1);
    CloseChannel(1);
    return lines;
  }
  // Both hashes must be that of the file's bytes, however its lines end.
  void ExpectHashesOf(const std::string& bytes, const std::string& what) {
    uint32_t hash = FnvBytes(kFnvStart, bytes.data(), static_cast<unsigned>(bytes.size()));
    EXPECT_EQ(linesHash, hash) << what;
    EXPECT_EQ(wholeHash, hash) << what;
  }
  bool inDoubt = false;
  uint32_t linesHash = 0;
  uint32_t wholeHash = 0;
};

TEST_F(FlowReaderTest, LinesEndAtCROnly) {
  using Lines_ = std::vector<std::string>;
  struct Case {
    std::string bytes;
    Lines_ lines;
  } cases[] = {
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      {"A\nB\r\n", {"A\nB"}},
      {"A\r\r\nB", {"A", "", "B"}},
      {"A", {"A"}},
      {"A\r", {"A"}},
      {"\r\n", {""}},
      {"", {}},
      {"\x1a", {"\x1a"}},
      {std::string("A\0B\r\n\xff", 6), {std::string("A\0B", 3), "\xff"}},
      {"\n\r\n", {"\n"}},
      {"A\r\n\n", {"A", "\n"}},
      {std::string(1000, 'x') + "\r\nB", {std::string(1000, 'x'), "B"}},
      // A CR at the end of a 256-byte block, its LF in the next one.
      {std::string(255, 'x') + "\r\nB", {std::string(255, 'x'), "B"}},
      {std::string(255, 'x') + "\rB", {std::string(255, 'x'), "B"}},
      {std::string(256, 'x') + "\r", {std::string(256, 'x')}},
  };
  for (const Case& c : cases) {
    StartAfresh();
    EXPECT_EQ(Lines(c.bytes), c.lines) << testing::PrintToString(c.bytes);
    EXPECT_FALSE(inDoubt) << testing::PrintToString(c.bytes);
    ExpectHashesOf(c.bytes, testing::PrintToString(c.bytes));
  }
}

TEST_F(FlowReaderTest, ThePositionStandsRightBehindEachLine) {
  AddFakeFile("C:\\OUT\\A.CLO", "AB\r\nCD\rEF");
  OpenInput(1, B("C:\\OUT\\"), B("A.CLO"));
  ReadLine(1);
  // AtEnd reads the file directly, so it sees only what the line left.
  EXPECT_FALSE(AtEnd(1));
  Bytes next = ReadLine(1);
  EXPECT_EQ(std::string(next.data, next.length), "CD");
  ReadLine(1);
  EXPECT_TRUE(AtEnd(1));
}

TEST_F(FlowReaderTest, AFileThatCannotBeOpenedIsEmpty) {
  OpenInput(1, B("C:\\OUT\\"), B("MISSING.CLO"));
  EXPECT_TRUE(AtEnd(1));
  EXPECT_EQ(ReadLine(1).length, 0u);
  CloseChannel(1);
  for (const std::string& call : Fake().calls) EXPECT_NE(call.rfind("close", 0), 0u) << call;
}

TEST_F(FlowReaderTest, ChannelsOutsideOneToFifteenOrInUseOpenNothing) {
  AddFakeFile("C:\\OUT\\A.CLO", "A\r\n");
  AddFakeFile("C:\\OUT\\B.CLO", "B\r\n");
  OpenInput(0, B("C:\\OUT\\"), B("A.CLO"));
  OpenInput(16, B("C:\\OUT\\"), B("A.CLO"));
  EXPECT_TRUE(Fake().calls.empty());
  OpenInput(15, B("C:\\OUT\\"), B("A.CLO"));
  OpenInput(15, B("C:\\OUT\\"), B("B.CLO"));
  Bytes line = ReadLine(15);
  EXPECT_EQ(std::string(line.data, line.length), "A");
}

TEST_F(FlowReaderTest, AReadThatFailsMidLineEndsTheLine) {
  AddFakeFile("C:\\OUT\\A.CLO", std::string(300, 'x') + "\r\nB\r\n");
  OpenInput(1, B("C:\\OUT\\"), B("A.CLO"));
  // The second block read of the line fails.
  Fake().fail = [](FakeService s, int n) { return s == FakeService::kRead && n == 3; };
  AtEnd(1);                  // read 1
  Bytes line = ReadLine(1);  // reads 2 and 3
  EXPECT_EQ(line.length, 256u);
  // Read whole, the same failure leaves doubt.
  Fake().fail = [](FakeService s, int n) { return s == FakeService::kRead && n == 4; };
  OpenInput(2, B("C:\\OUT\\"), B("A.CLO"));
  ReadToEnd(2);  // read 4
  EXPECT_TRUE(InputInDoubt(2));
}

// A line cut to the free space was not seen whole, so what its rest names
// is not known; the lines after it are still read. A line that fills the
// space exactly is seen whole.
TEST_F(FlowReaderTest, ALineLongerThanTheFreeSpaceIsCutAndLeavesDoubtAndTheNextLineIsStillRead) {
  const std::string full(kStringSpaceBytes, 'x');
  struct Case {
    const char* what;
    unsigned taken;  // string space in use before the file is read
    std::string bytes;
    std::vector<std::string> lines;
    bool inDoubt;
  } cases[] = {
      {"far longer", 0, full + std::string(5000, 'x') + "\r\nNEXT\r\n", {full, "NEXT"}, true},
      {"a name in the rest", 0, full + "00A1FF02.WUX\r00A1FF03.WUX", {full, "00A1FF03.WUX"}, true},
      {"one byte longer", 0, full + "x\r\nNEXT", {full, "NEXT"}, true},
      {"one byte longer, at the end of the file", 0, full + "x", {full}, true},
      {"exactly the space", 0, full + "\r\nNEXT", {full, "NEXT"}, false},
      {"exactly the space, at the end of the file", 0, full, {full}, false},
      {"longer than what is free",
       1000,
       std::string(kStringSpaceBytes - 999, 'x') + "\r\nNEXT",
       {std::string(kStringSpaceBytes - 1000, 'x'), "NEXT"},
       true},
      {"exactly what is free",
       1000,
       std::string(kStringSpaceBytes - 1000, 'x') + "\r\nNEXT",
       {std::string(kStringSpaceBytes - 1000, 'x'), "NEXT"},
       false},
  };
  for (const Case& c : cases) {
    StartAfresh();
    AllocateSpace(c.taken);
    EXPECT_EQ(Lines(c.bytes), c.lines) << c.what;
    EXPECT_EQ(inDoubt, c.inDoubt) << c.what;
    // The bytes of a cut line count too, kept or not.
    ExpectHashesOf(c.bytes, c.what);
  }
}

TEST_F(FlowReaderTest, CloseAllClosesFromFifteenDownAndStopsAtAFailure) {
  for (unsigned channel : {2u, 7u, 12u}) {
    AddFakeFile("C:\\OUT\\F" + std::to_string(channel) + ".CLO", "x");
    OpenInput(channel, B("C:\\OUT\\"), B("F" + std::to_string(channel) + ".CLO"));
  }
  Fake().calls.clear();
  Fake().fail = [](FakeService s, int n) { return s == FakeService::kClose && n == 2; };
  CloseAll();
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"close 7", "close 6"}));
  // Channel 2 was never closed, channels 12 and 7 are free again.
  EXPECT_TRUE(AtEnd(12));
  EXPECT_TRUE(AtEnd(7));
  EXPECT_FALSE(AtEnd(2));
}

// The reader's failure handling relies on the error of the call that failed,
// never one left by an earlier call.
TEST_F(FlowReaderTest, TheInMemoryDosTellsTheErrorOfAFailedReadSeekOrWrite) {
  AddFakeFile("C:\\OUT\\A.CLO", "x");
  DosHandle open;
  ASSERT_TRUE(DosOpen("C:\\OUT\\A.CLO", kDosOpenReadOnly, &open));
  const DosHandle unknown = 99;
  char byte;
  uint16_t count;
  uint32_t position;
  struct Case {
    const char* what;
    bool (*call)(DosHandle, char*, uint16_t*, uint32_t*);
    DosHandle handle;
    uint16_t error;
  } cases[] = {
      {"read, unknown handle",
       [](DosHandle h, char* b, uint16_t* n, uint32_t*) { return DosRead(h, b, 1, n); }, unknown, 6},
      {"seek, unknown handle",
       [](DosHandle h, char*, uint16_t*, uint32_t* p) { return DosSeek(h, 0, kDosFromStart, p); },
       unknown, 6},
      {"seek before the start",
       [](DosHandle h, char*, uint16_t*, uint32_t* p) { return DosSeek(h, -1, kDosFromStart, p); }, open,
       25},
      {"write, unknown handle",
       [](DosHandle h, char* b, uint16_t* n, uint32_t*) { return DosWrite(h, b, 1, n); }, unknown, 6},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(DosFindFirst("C:\\OUT\\*.PKT", kDosAnyFile));  // leaves another error
    EXPECT_FALSE(c.call(c.handle, &byte, &count, &position)) << c.what;
    EXPECT_EQ(DosLastError(), c.error) << c.what;
  }
  DosClose(open);
}

}  // namespace
