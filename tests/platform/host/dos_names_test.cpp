// SPDX-License-Identifier: MIT
// The DOS name rules that the host layers show a host folder by.
#include <gtest/gtest.h>

#include "../../../platform/host/dos_names.h"

namespace {

// A name passes with one to eight characters, optionally followed by a dot and one to three more.
// Either letter case and bytes above 0x7F are accepted. Blanks, control characters, wildcards and
// DOS separators are not, and neither is a dot with nothing before or after it.
TEST(DosNames, WhichHostNamesAreShortNames) {
  struct Case {
    const char* name;
    bool valid;
  } cases[] = {
      {"00A1FF02.WUX", true},
      {"00a1ff02.wux", true},
      {"A", true},
      {"ABCDEFGH.ABC", true},
      {"A.B", true},
      {"\xe9T\xe9.WUX", true},
      {"_-~!.WU_", true},
      {"ABCDEFGHI.WUX", false},
      {"A.WUXY", false},
      {"A.B.C", false},
      {".WUX", false},
      {"A.", false},
      {"", false},
      {".", false},
      {"..", false},
      {"A B.WUX", false},
      {"A*.WUX", false},
      {"A?.WUX", false},
      {"A+B.WUX", false},
      {"A,B", false},
      {"A;B", false},
      {"A=B", false},
      {"A[B]", false},
      {"A|B", false},
      {"A\"B", false},
      {"A<B>", false},
      {"A\x01.WUX", false},
      {"A\x7f.WUX", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsShortName(c.name), c.valid) << c.name;
}

// Base and extension are matched apart, so "*" takes "A" but not "A.B", while "*.*" takes both. A
// "?" may also stand for no character at the end of a part, and what follows "*" within a part is
// ignored: "A*B.WUX" takes "AXYZ.WUX". A name that is no short name, such as "A.WUX.TMP", matches
// not even "*.*".
TEST(DosNames, PatternsMatchByTheDosRules) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.WUX", "00A1FF02.WUX", true},
      {"*.WUX", "00A1FF02.WU_", false},
      {"*.WUX", "A.WUXY", false},
      {"*.wux", "A.WUX", true},
      {"*.WU_", "A.WU_", true},
      {"*.CLO", "A", false},
      {"*", "A", true},
      {"*", "A.B", false},
      {"*.*", "A", true},
      {"*.*", "A.B", true},
      {"?.WUX", "A.WUX", true},
      {"?.WUX", "AB.WUX", false},
      {"A?.WUX", "A.WUX", true},
      {"A*B.WUX", "AXYZ.WUX", true},
      {"A.WUX", "A.WUX", true},
      {"A.WUX", "B.WUX", false},
      {"*.WUX", "00a1ff02.wux", true},
      {"*.*", "A.WUX.TMP", false},
      {"*", "A B", false},
  };
  for (const Case& c : cases) {
    DosPattern pattern;
    // ASSERT ends the test here, so a pattern that failed to parse is never matched against.
    ASSERT_TRUE(ParseDosPattern(c.pattern, &pattern)) << c.pattern;
    EXPECT_EQ(MatchesDosPattern(pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
  DosPattern pattern;
  EXPECT_FALSE(ParseDosPattern("A B.WUX", &pattern));
  EXPECT_FALSE(ParseDosPattern("ABCDEFGHI.WUX", &pattern));
}

// Case carries over by position: "aB" renamed to "XYZW" gives "xYZW". Where the old name has no
// letter, as at the "_" of "Wu_", the new X comes out as "x" after the lowercase u; with no letter
// in the old name at all, "12X" stays as given.
TEST(DosNames, ARenameKeepsTheLetterCaseOfTheHostName) {
  struct Case {
    const char* oldHost;
    const char* newName;
    const char* newHost;
  } cases[] = {
      {"00a1ff02.wux", "00A1FF02.WU_", "00a1ff02.wu_"},
      {"00a1ff02.wu_", "00A1FF02.WUX", "00a1ff02.wux"},
      {"Ab12Cd34.Wux", "AB12CD34.WU_", "Ab12Cd34.Wu_"},
      {"Ab12Cd34.Wu_", "AB12CD34.WUX", "Ab12Cd34.Wux"},
      {"00A1FF02.WUX", "00A1FF02.WU_", "00A1FF02.WU_"},
      {"00A1FF02.WU_", "00A1FF02.WUX", "00A1FF02.WUX"},
      {"12345678.12_", "12345678.12X", "12345678.12X"},
      {"a.b", "a.bcd", "a.bcd"},
      {"aB", "XYZW", "xYZW"},
      {"\xe9t\xe9.wux", "\xe9T\xe9.WU_", "\xe9t\xe9.wu_"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeepLetterCase(c.oldHost, c.newName), c.newHost) << c.oldHost;
    // The form a rename uses: into a buffer of 8.3 bytes and a terminator.
    char hostName[13];
    KeepLetterCase(c.oldHost, c.newName, hostName);
    EXPECT_STREQ(hostName, c.newHost) << c.oldHost;
  }
}

// The last separator of either kind divides folder from name, and earlier ones stay in the folder
// as written.
TEST(DosNames, PathsSplitAtEitherSeparatorAndDrivesNameNothing) {
  DosPath path = SplitDosPath("/tmp/OUT\\00A1FF02.WUX");
  EXPECT_TRUE(path.valid);
  EXPECT_TRUE(path.rooted);
  EXPECT_EQ(path.folder, "/tmp/OUT");
  EXPECT_EQ(path.name, "00A1FF02.WUX");
  // Wildcards pass through into the name, so a search pattern can be split like a file name.
  path = SplitDosPath("OUT/*.WUX");
  EXPECT_FALSE(path.rooted);
  EXPECT_EQ(path.folder, "OUT");
  EXPECT_EQ(path.name, "*.WUX");
  // A drive letter makes the path invalid with or without a separator after the colon.
  EXPECT_FALSE(SplitDosPath("C:\\OUT\\*.WUX").valid);
  EXPECT_FALSE(SplitDosPath("C:*.WUX").valid);
}

}  // namespace
