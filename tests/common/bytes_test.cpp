// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>

#include "../../common/bytes.h"
#include "../../common/string_space.h"
#include "../core_test.h"

namespace {

// Checks the core's byte-string helpers and the mark and release of its string space, under a
// fixture that resets the core and the in-memory DOS before and after each test.
class BytesTest : public CoreTest {};

TEST_F(BytesTest, UpperCaseChangesOnlyAToZ) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string upper = all;
  UpperCaseInPlace(&upper[0], static_cast<unsigned>(upper.size()));
  for (int c = 0; c < 256; ++c) {
    // 'a' is 97 and 'A' is 65, hence the 32; bytes of 128 and above must come back unchanged.
    char expected = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : static_cast<char>(c);
    EXPECT_EQ(upper[c], expected) << "byte " << c;
  }
}

TEST_F(BytesTest, FindBytesIsExactAndOneBased) {
  struct Case {
    std::string haystack, needle;
    // Positions count from 1, which leaves 0 to mean not found.
    unsigned position;
  } cases[] = {
      {"00A1FF02.WUX", ".WUX", 9},
      {"c:\\out\\00a1ff02.wux", ".WUX", 0},
      {"A.WUX B.WUX", ".WUX", 2},
      {".WUX", ".WUX", 1},
      {".WU", ".WUX", 0},
      {"", ".WUX", 0},
      {std::string("\0.WUX", 5), ".WUX", 2},
  };
  for (const Case& c : cases) EXPECT_EQ(FindBytes(B(c.haystack), B(c.needle)), c.position) << c.haystack;
}

TEST_F(BytesTest, MiddleAndLeadingBlanks) {
  EXPECT_EQ(Str(Middle(B("^C:\\OUT\\00A1FF02.WUX"), 9, 8)), "00A1FF02");
  // Asking for 10 bytes from position 2 of a three-byte string gives just the two that are there.
  EXPECT_EQ(Str(Middle(B("ABC"), 2, 10)), "BC");
  EXPECT_EQ(Str(SkipLeadingBlanks(B(" \t C:\\OUT \t"))), "C:\\OUT \t");
  EXPECT_EQ(Str(SkipLeadingBlanks(B(" \t "))), "");
}

TEST_F(BytesTest, ReleaseGivesTheSpaceBack) {
  unsigned before = FreeSpaceBytes();
  // The mark has to be taken before the allocation it is to undo.
  SpaceMark mark = MarkSpace();
  AllocateSpace(12);
  EXPECT_EQ(FreeSpaceBytes(), before - 12);
  ReleaseSpace(mark);
  EXPECT_EQ(FreeSpaceBytes(), before);
}

}  // namespace
