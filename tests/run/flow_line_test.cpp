// SPDX-License-Identifier: MIT
// Which flow lines name which file.
#include <gtest/gtest.h>

#include <string>

#include "../../run/flow_line.h"

namespace {

TEST(FlowLine, TheEightBytesInFrontOfTheFirstMarkNameTheFile) {
  struct Case {
    std::string line;
    bool mentions, names;
    // Empty when fewer than eight bytes precede the mark, even if names is true. In "1........WUX"
    // the mark starts at offset 8, giving "1......."; without the 1 it starts at 7, giving "".
    std::string base;
  } cases[] = {
      {"^C:\\OUT\\00A1FF02.WUX", true, true, "00A1FF02"},
      {"D:\\ELSE\\00A1FF02.WUX", true, true, "00A1FF02"},
      {"00A1FF02.WUX", true, true, "00A1FF02"},
      {"C:\\OUT\\AB.WUX", true, false, ":\\OUT\\AB"},
      {"OUT/AB12.WUX", true, false, "OUT/AB12"},
      {"AB.WUX", true, true, ""},
      {"c:\\out\\00a1ff02.wux", false, false, ""},
      {"00A1FF02.Wux", false, false, ""},
      {"00A1FF02.WUX 00A1FF03.WUX", true, true, "00A1FF02"},
      {"00A1FF02.WU_", false, false, ""},
      {"^00A1FF02.WUXY", true, true, "00A1FF02"},
      {"........WUX", true, true, ""},
      {"1........WUX", true, true, "1......."},
      {std::string("\0\0\0\0\0\0\0\0.WUX", 12), true, true, std::string(8, '\0')},
      {"", false, false, ""},
  };
  for (const Case& c : cases) {
    FlowLineMention mention = ReadMention(Bytes{c.line.data(), static_cast<unsigned>(c.line.size())});
    EXPECT_EQ(mention.mentionsWux, c.mentions) << c.line;
    EXPECT_EQ(mention.namesFile, c.names) << c.line;
    // Built from pointer and length, so the base of eight zero bytes is compared whole instead of
    // ending at its first zero.
    EXPECT_EQ(std::string(mention.base.data, mention.base.length), c.base) << c.line;
  }
}

}  // namespace
