// SPDX-License-Identifier: MIT
// Names handed to the platform: a name fits whole with its terminator or has
// no effect, and a refused name leaves the folder part in front of it usable.
#include <gtest/gtest.h>

#include <string>

#include "../../outbound/name_buffer.h"
#include "../core_test.h"

namespace {

const unsigned kLongest = kDosNameCapacity - 1;  // the terminator takes a byte

// The buffer as the platform sees it: up to the terminator.
std::string Seen(const NameBuffer& buffer) { return std::string(buffer.text); }

TEST(NameBuffer, ANameFitsWholeWithItsTerminatorOrIsRefused) {
  struct Case {
    const char* what;
    Bytes name;
    bool fits;
  };
  const std::string longest(kLongest, 'N');
  const std::string tooLong(kLongest + 1, 'N');
  const std::string nul("AB\0CD.WUX", 9);
  const std::string nulLast("ABCD.WUX\0", 9);
  const Case cases[] = {
      {"the longest 8.3 name", Text("00A1FF02.WUX"), true},
      {"no extension", Text("00A1FF02"), true},
      {"an extension of one byte", Text("A.X"), true},
      {"an extension of two bytes", Text("A.WU"), true},
      {"a bare dot", Text("A."), true},
      {"empty", Text(""), true},
      {"the longest the buffer holds", B(longest), true},
      {"one byte too long", B(tooLong), false},
      {"a NUL inside", B(nul), false},
      {"a NUL last", B(nulLast), false},
  };
  for (const Case& c : cases) {
    NameBuffer buffer;
    ASSERT_EQ(FillNameBuffer(&buffer, c.name), c.fits) << c.what;
    // A refused name leaves an empty name, never a cut one.
    std::string want = c.fits ? std::string(c.name.data, c.name.length) : "";
    EXPECT_EQ(Seen(buffer), want) << c.what;
    EXPECT_EQ(buffer.length, want.size()) << c.what;
  }
}

TEST(NameBuffer, ANameBehindAFolderPartReplacesAllOfTheNameBefore) {
  const std::string folder = "C:\\OUT\\";
  const unsigned at = folder.size();
  const std::string roomLeft(kLongest - at, 'N');
  struct Case {
    const char* what;
    std::string previous;  // the name behind the folder part before
    std::string name;
    bool fits;
  } cases[] = {
      {"a shorter name after a longer one", "00A1FF02.WUX", "A.WU_", true},
      {"a longer name after a shorter one", "A.WU_", "00A1FF02.WUX", true},
      {"a name that takes all the room left", "A", roomLeft, true},
      {"a name one byte too long", "A", roomLeft + "N", false},
      {"a name with a NUL", "A.WUX", std::string("B\0.WUX", 6), false},
  };
  for (const Case& c : cases) {
    for (bool fromBytes : {true, false}) {
      // The terminated form stops at a NUL as a transfer area would: there
      // it can only end the name.
      if (!fromBytes && c.name.find('\0') != std::string::npos) continue;
      NameBuffer buffer;
      ASSERT_TRUE(FillNameBuffer(&buffer, B(folder + c.previous)));
      bool fits = fromBytes ? ReplaceNameFromBytes(&buffer, at, B(c.name))
                            : ReplaceNameFrom(&buffer, at, c.name.c_str());
      EXPECT_EQ(fits, c.fits) << c.what << (fromBytes ? " (bytes)" : " (terminated)");
      // Refused, the name ends right behind the folder part, for the next.
      std::string want = folder + (c.fits ? c.name : "");
      EXPECT_EQ(Seen(buffer), want) << c.what;
      EXPECT_EQ(buffer.length, want.size()) << c.what;
    }
  }
}

TEST(NameBuffer, APlaceBehindTheNameInTheBufferIsRefusedAndChangesNothing) {
  NameBuffer buffer;
  ASSERT_TRUE(FillNameBuffer(&buffer, B("C:\\OUT\\")));
  EXPECT_FALSE(ReplaceNameFromBytes(&buffer, 8, B("A.WUX")));
  EXPECT_FALSE(ReplaceNameFrom(&buffer, 8, "A.WUX"));
  EXPECT_EQ(Seen(buffer), "C:\\OUT\\");
  EXPECT_EQ(buffer.length, 7u);
  // Right at its end is still in place.
  EXPECT_TRUE(ReplaceNameFrom(&buffer, 7, "A.WUX"));
  EXPECT_EQ(Seen(buffer), "C:\\OUT\\A.WUX");
}

}  // namespace
