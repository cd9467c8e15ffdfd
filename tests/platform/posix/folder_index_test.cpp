// SPDX-License-Identifier: MIT
// The folder index of the POSIX layer on its own: 8.3 names in and out of
// its open table, runs of slots kept whole by erases, and the host's
// spelling of each name.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host_folder.h"

namespace {

DosKey Key(const std::string& name) {
  DosKey key;
  EXPECT_TRUE(KeyOf(name, &key)) << name;
  return key;
}

// Every name of `live` is found, and none of `gone`.
void ExpectHolds(FolderIndex& index, const std::set<std::string>& live,
                 const std::set<std::string>& gone) {
  for (const std::string& name : live) EXPECT_NE(index.Find(Key(name)), nullptr) << name;
  for (const std::string& name : gone) EXPECT_EQ(index.Find(Key(name)), nullptr) << name;
}

// Erases in long runs of slots (many names, a table grown several times)
// leave every other name found.
TEST(FolderIndexTest, ErasesAndGrowthKeepEveryOtherNameFound) {
  FolderIndex index;
  std::set<std::string> live, gone;
  for (int i = 0; i < 5000; ++i) {
    std::string name = std::to_string(10000000 + i) + (i % 3 == 0 ? ".WU_" : ".WUX");
    bool added;
    ASSERT_NE(index.Add(Key(name), &added), nullptr);
    EXPECT_TRUE(added);
    live.insert(name);
    if (i % 7 == 3) {
      std::string erased = std::to_string(10000000 + i / 2) + (i / 2 % 3 == 0 ? ".WU_" : ".WUX");
      index.Erase(Key(erased));
      if (live.erase(erased) != 0) gone.insert(erased);
    }
  }
  ExpectHolds(index, live, gone);
  // An erased name takes no room: a hold and its restore each erase one.
  EXPECT_EQ(index.size(), live.size());
  bool added;
  index.Add(Key(*live.begin()), &added);
  EXPECT_FALSE(added);
  // A name erased and recorded again is new, and found once more.
  ASSERT_FALSE(gone.empty());
  index.Add(Key(*gone.begin()), &added);
  EXPECT_TRUE(added);
  EXPECT_NE(index.Find(Key(*gone.begin())), nullptr);
  live.insert(*gone.begin());
  gone.erase(gone.begin());
  index.Clear();
  ExpectHolds(index, {}, live);
}

TEST(FolderIndexTest, AKeyIsTheNameUpperCasedAndTheEntryKeepsItsHostSpelling) {
  struct Case {
    const char* host;
    const char* upper;
  };
  static const Case cases[] = {{"a.wux", "A.WUX"},
                               {"Ab12Cd34.Wux", "AB12CD34.WUX"},
                               {"README", "README"},
                               {"x.c", "X.C"},
                               {"12345678.1a2", "12345678.1A2"}};
  for (const Case& c : cases) {
    DosKey key;
    uint16_t lowerLetters;
    ASSERT_TRUE(KeyOf(c.host, &key, &lowerLetters)) << c.host;
    char name[13], hostName[13];
    NameOf(key, name);
    EXPECT_STREQ(name, c.upper);
    HostNameOf(FolderEntry{key, EntryKind::kFile, lowerLetters}, hostName);
    EXPECT_STREQ(hostName, c.host);
  }
  DosKey key;
  for (const char* invalid : {"", "ABC.", "TOOLONGNAME.X", "A.B.C", "A B.WUX", ".WUX", "A.WUXX"})
    EXPECT_FALSE(KeyOf(invalid, &key)) << invalid;
}

}  // namespace
