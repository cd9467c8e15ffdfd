// SPDX-License-Identifier: MIT
// Holding a named file under its held name and restoring it, on the
// in-memory DOS: what each answers decides whether the sweep may delete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../outbound/held_name.h"
#include "../core_test.h"
#include "fake_dos.h"

namespace {

const std::string kFolder = "C:\\OUT\\";

class HeldNameTest : public CoreTest {
 protected:
  // The files of the case, each given its own name as its bytes, so that
  // the test sees which file ends up under which name; with `renameFails`,
  // every rename from then on fails.
  void LayOut(const std::vector<std::string>& files, bool renameFails = false) {
    StartAfresh();
    for (const std::string& name : files) AddFakeFile(kFolder + name, name);
    StartHeldNames(&names, B(kFolder));
    if (renameFails)
      Fake().fail = [](FakeService service, int) { return service == FakeService::kRename; };
  }
  // Each name on the disk, with the name its file had at the start.
  std::vector<std::string> Disk() {
    std::vector<std::string> disk;
    for (const FakeFile& f : Fake().files)
      disk.push_back(f.name.substr(kFolder.size()) + "<-" + f.bytes);
    return disk;
  }
  HeldNames names;
};

const bool kSafe = true, kNotSafe = false;

TEST_F(HeldNameTest, AHoldTellsWhetherTheNamedFileIsSafeFromTheSweep) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::string base;
    bool renameFails;
    bool safe;
    std::vector<std::string> disk;
  } cases[] = {
      {"the file is held", {"00A1FF02.WUX"}, "00A1FF02", false, kSafe, {"00A1FF02.WU_<-00A1FF02.WUX"}},
      {"only the named file of several",
       {"00A1FF01.WUX", "00A1FF02.WUX", "00A1FF02.CLO"},
       "00A1FF02",
       false,
       kSafe,
       {"00A1FF01.WUX<-00A1FF01.WUX", "00A1FF02.WU_<-00A1FF02.WUX", "00A1FF02.CLO<-00A1FF02.CLO"}},
      {"no such file", {"00A1FF01.WUX"}, "00A1FF02", false, kSafe, {"00A1FF01.WUX<-00A1FF01.WUX"}},
      // A file whose held name exists is never swept, so it stays put.
      {"the held name is taken",
       {"00A1FF02.WUX", "00A1FF02.WU_"},
       "00A1FF02",
       false,
       kSafe,
       {"00A1FF02.WUX<-00A1FF02.WUX", "00A1FF02.WU_<-00A1FF02.WU_"}},
      {"the rename fails", {"00A1FF02.WUX"}, "00A1FF02", true, kNotSafe, {"00A1FF02.WUX<-00A1FF02.WUX"}},
      // What a flow line gives when its mark stands too close to its start:
      // it names no file that can exist, and no other file is touched.
      {"an empty base", {"00A1FF02.WUX"}, "", false, kSafe, {"00A1FF02.WUX<-00A1FF02.WUX"}},
      {"a base with a NUL",
       {"00A1FF02.WUX"},
       std::string("00A1\0F02", 8),
       false,
       kSafe,
       {"00A1FF02.WUX<-00A1FF02.WUX"}},
  };
  for (const Case& c : cases) {
    LayOut(c.files, c.renameFails);
    EXPECT_EQ(HoldNamedFile(&names, B(c.base)), c.safe) << c.what;
    EXPECT_EQ(Disk(), c.disk) << c.what;
  }
}

TEST_F(HeldNameTest, ARestoreTellsWhetherAnotherTryIsWorthIt) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::string held;
    bool renameFails;
    bool done;
    std::vector<std::string> disk;
  } cases[] = {
      {"the file is back",
       {"00A1FF02.WU_"},
       "00A1FF02.WU_",
       false,
       true,
       {"00A1FF02.WUX<-00A1FF02.WU_"}},
      {"a short name", {"A.WU_"}, "A.WU_", false, true, {"A.WUX<-A.WU_"}},
      // A *.WUX of that name would be replaced: held for good.
      {"the name is taken",
       {"00A1FF02.WU_", "00A1FF02.WUX"},
       "00A1FF02.WU_",
       false,
       true,
       {"00A1FF02.WU_<-00A1FF02.WU_", "00A1FF02.WUX<-00A1FF02.WUX"}},
      {"gone since it was found", {}, "00A1FF02.WU_", false, true, {}},
      {"the rename fails",
       {"00A1FF02.WU_"},
       "00A1FF02.WU_",
       true,
       false,
       {"00A1FF02.WU_<-00A1FF02.WU_"}},
  };
  for (const Case& c : cases) {
    LayOut(c.files, c.renameFails);
    EXPECT_EQ(RestoreHeldFile(&names, B(c.held)), c.done) << c.what;
    EXPECT_EQ(Disk(), c.disk) << c.what;
  }
}

// The restore undoes the hold exactly: the same file is back under its name,
// and a name that is no held name (a file of another kind beside it) is
// never touched by either.
TEST_F(HeldNameTest, HoldAndRestoreGiveTheSameFileItsOwnNameBack) {
  LayOut({"00A1FF02.WUX", "00A1FF02.WUA", "00A1FF02.WU"});
  uint32_t identity = FindFakeFile(kFolder + "00A1FF02.WUX")->identity;
  ASSERT_TRUE(HoldNamedFile(&names, B("00A1FF02")));
  EXPECT_EQ(FindFakeFile(kFolder + "00A1FF02.WU_")->identity, identity);
  ASSERT_TRUE(RestoreHeldFile(&names, B("00A1FF02.WU_")));
  EXPECT_EQ(FindFakeFile(kFolder + "00A1FF02.WUX")->identity, identity);
  EXPECT_EQ(Disk(), (std::vector<std::string>{"00A1FF02.WUX<-00A1FF02.WUX", "00A1FF02.WUA<-00A1FF02.WUA",
                                              "00A1FF02.WU<-00A1FF02.WU"}));
}

}  // namespace
