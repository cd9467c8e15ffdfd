// SPDX-License-Identifier: MIT
// The snapshot of deletable files: which files (name, inode and change time)
// stood in a folder at one moment, however the table was sized and grew.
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

// A file on `inode` whose status last changed at `seconds` and `nanoseconds`.
FileIdentity File(uint64_t inode, time_t seconds = 1700000000, long nanoseconds = 0) {
  return FileIdentity{inode, {seconds, nanoseconds}};
}

TEST(FileIdentitiesTest, EveryPairAddedIsHeldAndNoOtherWhateverTheTableWasSizedFor) {
  const unsigned kFiles = 5000;
  for (size_t reserved : {size_t{0}, size_t{10}, size_t{kFiles}, size_t{3 * kFiles}}) {
    FileIdentities identities;
    ASSERT_TRUE(identities.Reserve(reserved));
    for (unsigned n = 0; n < kFiles; ++n)
      ASSERT_TRUE(identities.Add(HexName(n), File(1000 + n), false)) << reserved << " " << n;
    for (unsigned n = 0; n < kFiles; ++n) {
      EXPECT_TRUE(identities.Holds(HexName(n), File(1000 + n))) << reserved << " " << n;
      // The same name on another inode (a file queued again), another name
      // on this inode (a file renamed), and no inode at all.
      EXPECT_FALSE(identities.Holds(HexName(n), File(1000 + n + 1))) << reserved << " " << n;
      EXPECT_FALSE(identities.Holds(HexName(n + kFiles), File(1000 + n))) << reserved << " " << n;
      EXPECT_FALSE(identities.Holds(HexName(n), File(0))) << reserved << " " << n;
    }
  }
}

TEST(FileIdentitiesTest, ANameTwoHostEntriesHadIsHeldForNeither) {
  FileIdentities identities;
  ASSERT_TRUE(identities.Add("00A1FF02.WUX", File(7), false));
  ASSERT_TRUE(identities.Add("00A1FF03.WUX", File(8), false));
  ASSERT_TRUE(identities.Add("00A1FF03.WUX", File(9), true));  // the same name in another letter case
  // One whose identity could not be had, then its twin's.
  ASSERT_TRUE(identities.AddShared("00A1FF04.WUX"));
  ASSERT_TRUE(identities.Add("00A1FF04.WUX", File(10), false));
  EXPECT_TRUE(identities.Holds("00A1FF02.WUX", File(7)));
  EXPECT_FALSE(identities.Holds("00A1FF03.WUX", File(8)));
  EXPECT_FALSE(identities.Holds("00A1FF03.WUX", File(9)));
  EXPECT_FALSE(identities.Holds("00A1FF04.WUX", File(10)));
  identities.Clear();
  EXPECT_FALSE(identities.Holds("00A1FF02.WUX", File(7)));
}

// A file deleted and queued again under its name on the freed inode number
// differs from the one that stood there only by its change time, and by any
// part of it, however close the two are.
TEST(FileIdentitiesTest, TheSameNameAndInodeWithAnotherChangeTimeIsAnotherFile) {
  FileIdentities identities;
  ASSERT_TRUE(identities.Add("B0000001.WUX", File(12, 1700000000, 500000000), false));
  EXPECT_TRUE(identities.Holds("B0000001.WUX", File(12, 1700000000, 500000000)));
  for (FileIdentity later : {File(12, 1700000000, 500000001), File(12, 1700000000, 499999999),
                             File(12, 1700000001, 500000000), File(12, 1699999999, 500000000)})
    EXPECT_FALSE(identities.Holds("B0000001.WUX", later))
        << later.changed.tv_sec << "." << later.changed.tv_nsec;
}

}  // namespace
