// SPDX-License-Identifier: MIT
// Search, existence test, wildcard delete and rename, on the in-memory DOS,
// where the search order is fixed.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "../../common/string_space.h"
#include "../../outbound/held_name.h"
#include "../../outbound/outbound.h"
#include "../../platform/dos.h"
#include "../core_test.h"
#include "fake_dos.h"

namespace {

// The whole walk at once, as the run makes it between its looks.
// The pattern's folder part ends at its last backslash or colon.
void KillMatches(Bytes pattern, bool spareHeld) {
  unsigned folder = pattern.length;
  while (folder > 0 && pattern.data[folder - 1] != '\\' && pattern.data[folder - 1] != ':') --folder;
  KillWalk walk;
  if (!StartKill(&walk, Bytes{pattern.data, folder},
                 Bytes{pattern.data + folder, pattern.length - folder}, spareHeld))
    return;
  bool deleted;
  while (KillNextMatch(&walk, &deleted)) {
  }
}
void KillFiles(Bytes pattern) { KillMatches(pattern, false); }
void KillUnheldFiles(Bytes pattern) { KillMatches(pattern, true); }

class FileNamesTest : public CoreTest {};

TEST_F(FileNamesTest, DirFindUpperCasesItsPatternAndListsInSearchOrder) {
  AddFakeFile("C:\\OUT\\B.CLO");
  AddFakeFile("C:\\OUT\\A.CLO", "", 0x02 | 0x01);  // hidden and read-only
  AddFakeFile("C:\\OUT\\X.CLO", "", 0x10);         // a folder
  AddFakeFile("C:\\OUT\\C.WUX");
  EXPECT_EQ(Str(DirFind(B("c:\\out\\*.clo")).name), "B.CLO");
  EXPECT_EQ(Fake().calls.front(), "findfirst C:\\OUT\\*.CLO");
  EXPECT_EQ(Str(DirFind(B("")).name), "A.CLO");
  EXPECT_EQ(Str(DirFind(B("")).name), "");
  EXPECT_EQ(Str(DirFind(B("C:\\OUT\\*.PKT")).name), "");
}

// Each answer carries all that is known of its find: the end of the matches
// and a failure look alike by name alone; a stamp or a folder flag must
// belong to the answer it came with, not to a later find. A found name
// stays valid only until the next find.
TEST_F(FileNamesTest, EachAnswerOfASearchTellsItsNameFailureFolderAndStamp) {
  AddFakeFile("C:\\OUT\\A.WUX", "one");
  AddFakeFile("C:\\OUT\\B.WUX", "two");
  AddFakeFile("C:\\OUT\\C.WU_", "", 0x10);  // a folder under a held name
  Found folderSearch = DirFindWithFolders(B("C:\\OUT\\"), B("*.WU?"));
  EXPECT_EQ(Str(folderSearch.name), "A.WUX");
  Found second = DirFindNext();
  Found third = DirFindNext();
  EXPECT_EQ(Str(third.name), "C.WU_");
  Found end = DirFindNext();
  EXPECT_FALSE(folderSearch.isFolder);
  EXPECT_TRUE(third.isFolder);
  EXPECT_FALSE(second.isFolder);
  EXPECT_TRUE(IsEmpty(end.name));
  EXPECT_FALSE(end.failed);
  // A plain search does not show the folder.
  DirFind(B("C:\\OUT\\*.WU?"));
  DirFindNext();
  EXPECT_TRUE(IsEmpty(DirFindNext().name));

  Found first = DirFindStamped(B("C:\\OUT\\"), B("*.WUX"));
  EXPECT_EQ(Str(first.name), "A.WUX");
  Found next = DirFindNext();
  EXPECT_NE(memcmp(&first.stamp, &next.stamp, sizeof first.stamp), 0);
  Found again = DirFindStamped(B("C:\\OUT\\"), B("*.WUX"));
  EXPECT_EQ(memcmp(&first.stamp, &again.stamp, sizeof first.stamp), 0);

  Fake().fail = [](FakeService service, int) { return service == FakeService::kFindNext; };
  Found broken = DirFindNext();
  EXPECT_TRUE(IsEmpty(broken.name));
  EXPECT_TRUE(broken.failed);
}

TEST_F(FileNamesTest, KillFilesStopsAtTheFirstFileItCannotDelete) {
  AddFakeFile("C:\\OUT\\A.WUX");
  AddFakeFile("C:\\OUT\\B.WUX", "", 0x01);
  AddFakeFile("C:\\OUT\\C.WUX");
  AddFakeFile("C:\\OUT\\D.PKT");
  KillFiles(B("C:\\OUT\\*.WUX"));
  EXPECT_EQ(FakeNames(),
            (std::vector<std::string>{"C:\\OUT\\B.WUX", "C:\\OUT\\C.WUX", "C:\\OUT\\D.PKT"}));
}

TEST_F(FileNamesTest, KillFilesFindsHiddenAndSystemFiles) {
  AddFakeFile("C:\\OUT\\A.WUX", "", 0x02);
  AddFakeFile("C:\\OUT\\B.WUX", "", 0x04);
  EXPECT_FALSE(IsEmpty(DirFind(B("C:\\OUT\\*.WUX")).name));
  KillFiles(B("C:\\OUT\\*.WUX"));
  EXPECT_TRUE(FakeNames().empty());
}

TEST_F(FileNamesTest, KillFilesKeepsTheDirectoryPartOfItsPattern) {
  struct Case {
    std::string pattern, deleted;
  } cases[] = {
      {"C:\\OUT\\*.WUX", "delete C:\\OUT\\A.WUX"},
      {"C:*.WUX", "delete C:A.WUX"},
      {"*.WUX", "delete A.WUX"},
  };
  for (const Case& c : cases) {
    StartAfresh();
    AddFakeFile(c.pattern.substr(0, c.pattern.size() - 5) + "A.WUX");
    KillFiles(B(c.pattern));
    EXPECT_EQ(Fake().calls.at(1), c.deleted);
    EXPECT_TRUE(FakeNames().empty()) << c.pattern;
  }
}

TEST_F(FileNamesTest, KillUnheldFilesSparesAFileWhoseHeldNameExists) {
  AddFakeFile("C:\\OUT\\A.WUX");
  AddFakeFile("C:\\OUT\\A.WU_");
  AddFakeFile("C:\\OUT\\B.WUX");
  AddFakeFile("C:\\OUT\\C.WU_", "", 0x10);  // a folder of the held name counts too
  AddFakeFile("C:\\OUT\\C.WUX");
  AddFakeFile("C:\\OUT\\D.WUX");
  KillUnheldFiles(B("C:\\OUT\\*.WUX"));
  EXPECT_EQ(FakeNames(), (std::vector<std::string>{"C:\\OUT\\A.WUX", "C:\\OUT\\A.WU_", "C:\\OUT\\C.WU_",
                                                   "C:\\OUT\\C.WUX"}));
}

TEST_F(FileNamesTest, KillUnheldFilesStillStopsAtAFileItCannotDelete) {
  AddFakeFile("C:\\OUT\\A.WUX", "", 0x01);
  AddFakeFile("C:\\OUT\\B.WUX");
  KillUnheldFiles(B("C:\\OUT\\*.WUX"));
  EXPECT_EQ(FakeNames().size(), 2u);
}

TEST_F(FileNamesTest, ANameThatDoesNotFitTheBufferHasNoEffect) {
  std::string folder = "C:\\" + std::string(71, 'D') + "\\";
  AddFakeFile(folder + "00A1FF02.WUX");
  // 79 bytes fit with the terminator; the pattern here has 80, and a name is
  // never cut to fit.
  RenameFile(B(folder + "00A1FF02.WUX"), B(folder + "00A1FF02.WU_"));
  EXPECT_TRUE(Fake().calls.empty());
  EXPECT_TRUE(IsEmpty(DirFind(B(folder + "*.WUX")).name));
  KillFiles(B(folder + "*.WUX"));
  EXPECT_EQ(FakeNames(), (std::vector<std::string>{folder + "00A1FF02.WUX"}));
  Fake().calls.clear();
  std::string nul("C:\\OUT\\AB\0CD.WUX", 16);
  RenameFile(B(nul), B("C:\\OUT\\AB.WU_"));
  EXPECT_TRUE(Fake().calls.empty());
}

TEST_F(FileNamesTest, AFoundNameThatNoLongerFitsStopsTheKill) {
  // The pattern fits with its terminator (75 + 1 bytes); a name of eight and
  // three behind the 70 bytes of folder does not (82).
  std::string folder = "C:\\" + std::string(66, 'D') + "\\";
  ASSERT_EQ(folder.size(), 70u);
  AddFakeFile(folder + "A.WUX");
  AddFakeFile(folder + "ABCDEFGH.WUX");
  AddFakeFile(folder + "B.WUX");
  KillFiles(B(folder + "*.WUX"));
  EXPECT_EQ(FakeNames(), (std::vector<std::string>{folder + "ABCDEFGH.WUX", folder + "B.WUX"}));
}

TEST_F(FileNamesTest, TheKillPassesOverAFileThatIsGoneOrNotItsToJudge) {
  struct Case {
    const char* what;
    std::function<void()> meanwhile;  // right after the search found A.WUX
    std::vector<std::string> left;
  } cases[] = {
      {"A.WUX deleted by another process", [] { RemoveFakeFile("C:\\OUT\\A.WUX"); }, {}},
      {"A.WUX put back as another file",
       [] { AddFakeFile("C:\\OUT\\A.WUX", "new"); },
       {"C:\\OUT\\A.WUX"}},
      {"A.WUX made read-only: the kill stops",
       [] { const_cast<FakeFile*>(FindFakeFile("C:\\OUT\\A.WUX"))->attributes |= 0x01; },
       {"C:\\OUT\\A.WUX", "C:\\OUT\\B.WUX"}},
  };
  for (const Case& c : cases) {
    StartAfresh();
    AddFakeFile("C:\\OUT\\A.WUX");
    AddFakeFile("C:\\OUT\\B.WUX");
    DosFixDeletableFiles("C:\\OUT\\");
    Fake().afterCall = [&](const std::string& call) {
      if (call == "findfirst C:\\OUT\\*.WUX") c.meanwhile();
    };
    KillFiles(B("C:\\OUT\\*.WUX"));
    EXPECT_EQ(FakeNames(), c.left) << c.what;
  }
}

TEST_F(FileNamesTest, TheKillDeletesNothingMoreOnceAnInterruptIsPending) {
  AddFakeFile("C:\\OUT\\A.WUX");
  AddFakeFile("C:\\OUT\\B.WUX");
  DosHoldInterrupts(true);
  Fake().afterCall = [](const std::string& call) {
    if (call == "delete C:\\OUT\\A.WUX") Fake().interruptCame = true;
  };
  KillFiles(B("C:\\OUT\\*.WUX"));
  EXPECT_EQ(FakeNames(), (std::vector<std::string>{"C:\\OUT\\B.WUX"}));
  Fake().interruptCame = false;
  DosHoldInterrupts(false);
}

TEST_F(FileNamesTest, RenameFailuresLeaveBothNames) {
  AddFakeFile("C:\\OUT\\A.WUX", "a");
  AddFakeFile("C:\\OUT\\A.WU_", "held");
  RenameFile(B("C:\\OUT\\A.WUX"), B("C:\\OUT\\A.WU_"));
  RenameFile(B("C:\\OUT\\MISSING.WUX"), B("C:\\OUT\\MISSING.WU_"));
  EXPECT_EQ(FindFakeFile("C:\\OUT\\A.WUX")->bytes, "a");
  EXPECT_EQ(FindFakeFile("C:\\OUT\\A.WU_")->bytes, "held");
  EXPECT_EQ(FakeNames().size(), 2u);
}

TEST_F(FileNamesTest, HeldNamesFormedBehindOneFolderPartStayExactFromFileToFile) {
  // 70 bytes of folder: a base of eight does not fit with ".WUX" and the
  // terminator (83 bytes), a base of one does. A name that did not fit must
  // leave the folder part whole for the next one.
  std::string folder = "C:\\" + std::string(66, 'D') + "\\";
  ASSERT_EQ(folder.size(), 70u);
  AddFakeFile(folder + "A.WUX");
  AddFakeFile(folder + "ABCDEFGH.WUX");
  HeldNames names;
  StartHeldNames(&names, B(folder));
  EXPECT_FALSE(HoldNamedFile(&names, B("ABCDEFGH")));
  EXPECT_TRUE(Fake().calls.empty());
  EXPECT_TRUE(HoldNamedFile(&names, B("A")));
  // A base with a NUL byte names no file that could exist.
  EXPECT_TRUE(HoldNamedFile(&names, B(std::string("A\0", 2))));
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"rename " + folder + "A.WUX " + folder + "A.WU_"}));
  EXPECT_EQ(FakeNames(), (std::vector<std::string>{folder + "A.WU_", folder + "ABCDEFGH.WUX"}));

  Fake().calls.clear();
  HeldNames restore;
  StartHeldNames(&restore, B(folder));
  RestoreHeldFile(&restore, B("ABCDEFGH.WU_"));
  RestoreHeldFile(&restore, B("A.WU_"));
  EXPECT_EQ(Fake().calls, (std::vector<std::string>{"rename " + folder + "A.WU_ " + folder + "A.WUX"}));
  EXPECT_EQ(FakeNames(), (std::vector<std::string>{folder + "A.WUX", folder + "ABCDEFGH.WUX"}));
}

}  // namespace
