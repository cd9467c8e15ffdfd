// SPDX-License-Identifier: MIT
// The snapshot of deletable files: which (name, inode) pairs stood in a
// folder at one moment, however the table was sized and grew.
#include <stdio.h>

#include <gtest/gtest.h>

#include <string>

#include "../../../platform/posix/file_identities.h"

namespace {

std::string HexName(unsigned number) {
  char name[13];
  snprintf(name, sizeof name, "%08X.WUX", number);
  return name;
}

TEST(FileIdentitiesTest, EveryPairAddedIsHeldAndNoOtherWhateverTheTableWasSizedFor) {
  const unsigned kFiles = 5000;
  for (size_t reserved : {size_t{0}, size_t{10}, size_t{kFiles}, size_t{3 * kFiles}}) {
    FileIdentities identities;
    ASSERT_TRUE(identities.Reserve(reserved));
    for (unsigned n = 0; n < kFiles; ++n)
      ASSERT_TRUE(identities.Add(HexName(n), 1000 + n, false)) << reserved << " " << n;
    for (unsigned n = 0; n < kFiles; ++n) {
      EXPECT_TRUE(identities.Holds(HexName(n), 1000 + n)) << reserved << " " << n;
      // The same name on another inode (a file queued again), another name
      // on this inode (a file renamed), and no inode at all.
      EXPECT_FALSE(identities.Holds(HexName(n), 1000 + n + 1)) << reserved << " " << n;
      EXPECT_FALSE(identities.Holds(HexName(n + kFiles), 1000 + n)) << reserved << " " << n;
      EXPECT_FALSE(identities.Holds(HexName(n), 0)) << reserved << " " << n;
    }
  }
}

TEST(FileIdentitiesTest, ANameTwoHostEntriesHadIsHeldForNeither) {
  FileIdentities identities;
  ASSERT_TRUE(identities.Add("00A1FF02.WUX", 7, false));
  ASSERT_TRUE(identities.Add("00A1FF03.WUX", 8, false));
  ASSERT_TRUE(identities.Add("00A1FF03.WUX", 9, true));  // the same name in another letter case
  EXPECT_TRUE(identities.Holds("00A1FF02.WUX", 7));
  EXPECT_FALSE(identities.Holds("00A1FF03.WUX", 8));
  EXPECT_FALSE(identities.Holds("00A1FF03.WUX", 9));
  identities.Clear();
  EXPECT_FALSE(identities.Holds("00A1FF02.WUX", 7));
}

}  // namespace
