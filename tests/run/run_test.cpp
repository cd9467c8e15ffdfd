// SPDX-License-Identifier: MIT
// Whole runs on the in-memory DOS, where the search order is fixed and a
// failure can be put into any single call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../common/string_space.h"
#include "../../platform/dos.h"
#include "../core_test.h"
#include "fake_dos.h"
#include "wux_product.h"

namespace {

const std::string kBanner = std::string("\r\n") + WUX_BANNER + "\r\n\r\n";

// A call on a node's busy flag, which the run makes and removes itself.
bool OnBusyFlag(const std::string& call) {
  return call.size() >= 4 && call.compare(call.size() - 4, 4, ".BSY") == 0;
}

// Whether `call` deletes a file, not counting the run's own busy flags.
bool DeletesAFile(const std::string& call) { return call.rfind("delete", 0) == 0 && !OnBusyFlag(call); }

// The calls other than console writes.
std::vector<std::string> FileCalls() {
  std::vector<std::string> calls;
  for (const std::string& call : Fake().calls)
    if (call.rfind("write", 0) != 0) calls.push_back(call);
  return calls;
}

class RunTest : public CoreTest {};

TEST_F(RunTest, TheArgumentBecomesTheOutboundPath) {
  struct Case {
    std::string tail, folder;
  } cases[] = {
      {"c:\\mail\\out", "C:\\MAIL\\OUT\\"},
      {"C:\\MAIL\\OUT\\", "C:\\MAIL\\OUT\\"},
      {" \tC:", "C:\\"},
      {"C:\\OUT ", "C:\\OUT \\"},
      {"C:\\OUT X", "C:\\OUT X\\"},
      {"c:\\\xe9t\xe9", "C:\\\xe9T\xe9\\"},
  };
  for (const Case& c : cases) {
    StartAfresh();
    EXPECT_EQ(RunFakeProgram(c.tail), 0);
    // The outbound's lock comes before the first look at its files.
    EXPECT_EQ(FileCalls().at(0), "lock " + c.folder) << c.tail;
    EXPECT_EQ(FileCalls().at(1), "findfirst " + c.folder + "*.WU?") << c.tail;
    EXPECT_EQ(Fake().output, kBanner + "Nothing to process\r\n");
  }
}

TEST_F(RunTest, WithoutArgumentOnlyTheUsageLineIsPrinted) {
  for (const char* tail : {"", " ", "\t \t"}) {
    StartAfresh();
    EXPECT_EQ(RunFakeProgram(tail), 0);
    EXPECT_EQ(Fake().output, kBanner + "USE: WUX outboundpath\r\n");
    EXPECT_TRUE(FileCalls().empty());
  }
}

TEST_F(RunTest, FlowFilesAloneAreNeverOpened) {
  AddFakeFile("C:\\OUT\\A.CLO", "00A1FF02.WUX\r\n");
  RunFakeProgram("C:\\OUT");
  EXPECT_EQ(Fake().output, kBanner + "Nothing to process\r\n");
  for (const std::string& call : Fake().calls) EXPECT_EQ(call.find("open"), std::string::npos);
}

TEST_F(RunTest, WithoutFlowFilesEverythingIsKilledUpToAFileThatStays) {
  AddFakeFile("C:\\OUT\\A.WUX");
  AddFakeFile("C:\\OUT\\B.WUX", "", 0x01);
  AddFakeFile("C:\\OUT\\C.WUX");
  RunFakeProgram("C:\\OUT");
  EXPECT_EQ(Fake().output, kBanner + "Killing C:\\OUT\\*.WUX\r\n");
  EXPECT_EQ(FakeNames(), (std::vector<std::string>{"C:\\OUT\\B.WUX", "C:\\OUT\\C.WUX"}));
}

TEST_F(RunTest, TheSweepStopsAtAReadOnlyFileAndTheReportListsWhatIsLeft) {
  AddFakeFile("C:\\OUT\\A.WUX");
  AddFakeFile("C:\\OUT\\B.WUX", "", 0x01);
  AddFakeFile("C:\\OUT\\N.WUX");
  AddFakeFile("C:\\OUT\\C.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "^C:\\OUT\\N.WUX\r\n");
  RunFakeProgram("C:\\OUT");
  EXPECT_EQ(Fake().output, kBanner +
                               "C:\\OUT\\B.WUX still in outbound\r\n"
                               "C:\\OUT\\N.WUX still in outbound\r\n"
                               "C:\\OUT\\C.WUX still in outbound\r\n");
}

// The sweep looks for each file's held name only where the run met held
// names before it held any; a search for them that fails counts as meeting
// some.
TEST_F(RunTest, AStaleHeldFileNeverReplacesTheNamedFile) {
  for (bool heldSearchFails : {false, true}) {
    StartAfresh();
    AddFakeFile("C:\\OUT\\00A1FF02.WUX", "queued");
    AddFakeFile("C:\\OUT\\00A1FF02.WU_", "stale");
    AddFakeFile("C:\\OUT\\00A1FF03.WUX");
    AddFakeFile("C:\\OUT\\F.CLO", "^00A1FF02.WUX\r\n");
    // The first look at the outbound breaks off after its first match.
    Fake().fail = [&](FakeService s, int n) {
      return heldSearchFails && s == FakeService::kFindNext && n == 1;
    };
    RunFakeProgram("C:\\OUT");
    Fake().fail = nullptr;
    EXPECT_EQ(Fake().output, kBanner + "C:\\OUT\\00A1FF02.WUX still in outbound\r\n") << heldSearchFails;
    ASSERT_NE(FindFakeFile("C:\\OUT\\00A1FF02.WUX"), nullptr) << heldSearchFails;
    ASSERT_NE(FindFakeFile("C:\\OUT\\00A1FF02.WU_"), nullptr) << heldSearchFails;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF02.WUX")->bytes, "queued") << heldSearchFails;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF02.WU_")->bytes, "stale") << heldSearchFails;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF03.WUX"), nullptr) << heldSearchFails;
  }
}

TEST_F(RunTest, EveryChannelIsClosedBeforeTheFirstDelete) {
  AddFakeFile("C:\\OUT\\A.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "x");
  // The flow file's close fails (the second: the busy flag's comes first,
  // when the flag is made), so channel 1 is still open when the sweep
  // begins. The flow file has handle 6, behind the flag's.
  Fake().fail = [](FakeService s, int n) { return s == FakeService::kClose && n == 2; };
  RunFakeProgram("C:\\OUT");
  const std::vector<std::string>& calls = Fake().calls;
  size_t lastClose = 0, firstDelete = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i] == "close 6") lastClose = i;
    if (DeletesAFile(calls[i]) && firstDelete == 0) firstDelete = i;
  }
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close 6"), 2);
  EXPECT_LT(lastClose, firstDelete);
}

TEST_F(RunTest, AFailedWriteChangesNothingElse) {
  AddFakeFile("C:\\OUT\\A.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "A.WUX\r\n0000000A.WUX\r\n");
  AddFakeFile("C:\\OUT\\0000000A.WUX");
  Fake().fail = [](FakeService s, int) { return s == FakeService::kWrite; };
  EXPECT_EQ(RunFakeProgram("C:\\OUT"), 0);
  EXPECT_EQ(FakeNames(), (std::vector<std::string>{"C:\\OUT\\F.CLO", "C:\\OUT\\0000000A.WUX"}));
}

}  // namespace

namespace {

// A full run in which one call fails: every file a flow file names must
// survive, and with it every other *.WUX, since the run cannot tell them
// apart any more.
class DoubtTest : public RunTest {
 protected:
  void LayOut() {
    AddFakeFile("C:\\OUT\\00A1FF02.WUX", "named");
    AddFakeFile("C:\\OUT\\00A1FF03.WUX", "unnamed");
    AddFakeFile("C:\\OUT\\00A1FF04.WUX", "named too");
    AddFakeFile("C:\\OUT\\F.CLO", "^00A1FF02.WUX\r\n" + std::string(300, ' ') + "\r\n^00A1FF04.WUX\r\n");
    AddFakeFile("C:\\OUT\\00A1FF05.WUX", "named by the second flow file");
    AddFakeFile("C:\\OUT\\G.CLO", "^00A1FF05.WUX\r\n");
  }
};

TEST_F(DoubtTest, WhenANamedFileMayNotBeHeldNothingIsSwept) {
  struct Case {
    const char* what;
    FakeService service;
    int call;
  } cases[] = {
      {"the first protect rename", FakeService::kRename, 3},
      // Each flow file's busy flag is looked for (an open) and made
      // (create, write, close, rename) before the protect pass.
      {"a read in the middle of the flow file", FakeService::kRead, 4},
      {"the open of the flow file", FakeService::kOpen, 3},
      {"the search for flow files", FakeService::kFindFirst, 3},
      {"the close of the first flow file", FakeService::kClose, 3},
      {"the first move back of the file position", FakeService::kSeek, 1},
  };
  for (const Case& c : cases) {
    StartAfresh();
    LayOut();
    Fake().fail = [&](FakeService s, int n) { return s == c.service && n == c.call; };
    EXPECT_EQ(RunFakeProgram("C:\\OUT"), 0);
    Fake().fail = nullptr;
    EXPECT_NE(FindFakeFile("C:\\OUT\\00A1FF02.WUX"), nullptr) << c.what;
    EXPECT_NE(FindFakeFile("C:\\OUT\\00A1FF04.WUX"), nullptr) << c.what;
    EXPECT_NE(FindFakeFile("C:\\OUT\\00A1FF05.WUX"), nullptr) << c.what;
    EXPECT_NE(FindFakeFile("C:\\OUT\\00A1FF03.WUX"), nullptr) << c.what;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF02.WU_"), nullptr) << c.what;
    EXPECT_EQ(Fake().output.find("Killing"), std::string::npos) << c.what;
  }
}

// A line longer than the string space is not seen whole: its rest may name
// any file. The rest is still consumed and the reading goes on, so the lines
// after it and the later flow files are read and their files held, and then
// restored and listed like every other *.WUX file.
TEST_F(DoubtTest, ALineLongerThanTheStringSpaceLeavesEverythingInPlace) {
  // Read first: the search gives it before the flow files of the lay-out.
  AddFakeFile("C:\\OUT\\E.CLO",
              std::string(kStringSpaceBytes, ' ') + "^00A1FF06.WUX\r\n^00A1FF07.WUX\r\n");
  AddFakeFile("C:\\OUT\\00A1FF06.WUX", "named at the end of the long line");
  AddFakeFile("C:\\OUT\\00A1FF07.WUX", "named behind the long line");
  LayOut();
  RunFakeProgram("C:\\OUT");
  const std::vector<std::string>& calls = Fake().calls;
  auto holds = [&](const std::string& base) {
    return std::count(calls.begin(), calls.end(),
                      "rename C:\\OUT\\" + base + ".WUX C:\\OUT\\" + base + ".WU_");
  };
  for (const char* named : {"00A1FF07", "00A1FF02", "00A1FF04", "00A1FF05"})
    EXPECT_EQ(holds(named), 1) << named;
  EXPECT_EQ(holds("00A1FF06"), 0);
  for (const std::string& call : calls) EXPECT_FALSE(DeletesAFile(call)) << call;
  std::string report;
  for (const char* name : {"00A1FF06", "00A1FF07", "00A1FF02", "00A1FF03", "00A1FF04", "00A1FF05"})
    report += std::string("C:\\OUT\\") + name + ".WUX still in outbound\r\n";
  EXPECT_EQ(Fake().output, kBanner + report);
  EXPECT_EQ(FakeNames(), (std::vector<std::string>{
                             "C:\\OUT\\E.CLO", "C:\\OUT\\00A1FF06.WUX", "C:\\OUT\\00A1FF07.WUX",
                             "C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\00A1FF03.WUX", "C:\\OUT\\00A1FF04.WUX",
                             "C:\\OUT\\F.CLO", "C:\\OUT\\00A1FF05.WUX", "C:\\OUT\\G.CLO"}));
}

// Once a hold fails for lack of room, the run deletes nothing: it holds no
// more, since every held file is one more that the restore must bring back
// on the full disk. Another failure leaves no such end: the run holds the
// rest, as the other doubts do.
TEST_F(DoubtTest, AHoldThatFindsTheDiskFullEndsTheHolding) {
  struct Case {
    const char* what;
    uint16_t error;
    std::vector<std::string> held;  // the files held after the failed one
  } cases[] = {
      {"the disk is full", kDosDiskFull, {}},
      {"another failure", kDosGeneralFailure, {"00A1FF04", "00A1FF05"}},
  };
  for (const Case& c : cases) {
    StartAfresh();
    LayOut();
    Fake().failError = c.error;
    const std::string firstHold = "rename C:\\OUT\\00A1FF02.WUX C:\\OUT\\00A1FF02.WU_";
    Fake().fail = [&](FakeService s, int) {
      return s == FakeService::kRename && Fake().calls.back() == firstHold;
    };
    EXPECT_EQ(RunFakeProgram("C:\\OUT"), 0) << c.what;
    Fake().fail = nullptr;
    std::vector<std::string> held;
    for (const std::string& call : Fake().calls)
      if (call.rfind("rename", 0) == 0 && call != firstHold &&
          call.compare(call.size() - 4, 4, ".WU_") == 0)
        held.push_back(call.substr(call.size() - 12, 8));
    EXPECT_EQ(held, c.held) << c.what;
    for (const std::string& call : Fake().calls)
      EXPECT_FALSE(DeletesAFile(call)) << c.what << ": " << call;
    EXPECT_EQ(FakeNames(), (std::vector<std::string>{"C:\\OUT\\00A1FF02.WUX", "C:\\OUT\\00A1FF03.WUX",
                                                     "C:\\OUT\\00A1FF04.WUX", "C:\\OUT\\F.CLO",
                                                     "C:\\OUT\\00A1FF05.WUX", "C:\\OUT\\G.CLO"}))
        << c.what;
  }
}

TEST_F(DoubtTest, ARenameThatFindsNoFileLeavesNoDoubt) {
  LayOut();
  AddFakeFile("C:\\OUT\\G.CLO", "^0000GONE.WUX\r\n");
  RunFakeProgram("C:\\OUT");
  EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF03.WUX"), nullptr);
  EXPECT_NE(FindFakeFile("C:\\OUT\\00A1FF02.WUX"), nullptr);
}

TEST_F(RunTest, InterruptsAreHeldFromTheFirstBusyFlagUntilTheReportIsWritten) {
  AddFakeFile("C:\\OUT\\00A1FF02.WUX");
  AddFakeFile("C:\\OUT\\00A1FF03.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "no mention\r\n^00A1FF02.WUX\r\n");
  RunFakeProgram("C:\\OUT");
  std::vector<std::string> calls = FileCalls();
  auto at = [&](const std::string& call) {
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  };
  long hold = at("hold"), letGo = at("let go");
  ASSERT_LT(letGo, static_cast<long>(calls.size()));
  EXPECT_EQ(calls[hold + 1], "open C:\\OUT\\F.BSY");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "hold"), 1);
  // The restore and then the report's walk (its last find next) end before
  // they are let go, and nothing comes after.
  long restore = at("rename C:\\OUT\\00A1FF02.WU_ C:\\OUT\\00A1FF02.WUX");
  long report = static_cast<long>(
      std::find(calls.begin() + restore, calls.end(), "findfirst C:\\OUT\\*.WUX") - calls.begin());
  EXPECT_LT(restore, report);
  EXPECT_LT(report, letGo);
  EXPECT_EQ(letGo, static_cast<long>(calls.size()) - 1);
  EXPECT_EQ(Fake().calls.back(), "let go");
}

}  // namespace

namespace {

TEST_F(RunTest, AFlowFileThatVanishesBeforeItIsReadLeavesEverythingInPlace) {
  AddFakeFile("C:\\OUT\\00A1FF02.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "^00A1FF02.WUX\r\n");
  // Its mailer rewrites it by deleting and creating it again; the open
  // falls between the two.
  Fake().fail = [](FakeService s, int) {
    if (s == FakeService::kOpen && Fake().calls.back() == "open C:\\OUT\\F.CLO") Fake().files.pop_back();
    return false;
  };
  RunFakeProgram("C:\\OUT");
  EXPECT_NE(FindFakeFile("C:\\OUT\\00A1FF02.WUX"), nullptr);
}

}  // namespace

// Runs beside other processes: a mailer that writes while the run goes on,
// and an interrupt that comes while files are held.
namespace {

const std::string kCloSearch = "findfirst C:\\OUT\\*.CLO";

size_t CountCalls(const std::string& call) {
  const std::vector<std::string>& calls = Fake().calls;
  return static_cast<size_t>(std::count(calls.begin(), calls.end(), call));
}

// How often a flow file was opened by a protect pass, which reads it line by
// line (its first read, of one byte, asks whether it is at its end), and how
// often by the re-check, which reads it whole in large blocks.
size_t Openings(const std::string& flowFile, bool byProtectPass) {
  const std::vector<std::string>& calls = Fake().calls;
  size_t count = 0;
  for (size_t i = 0; i + 1 < calls.size(); ++i)
    if (calls[i] == "open " + flowFile && calls[i + 1].rfind("read ", 0) == 0)
      count += (calls[i + 1] == "read 1") == byProtectPass;
  return count;
}
size_t ProtectPassReads(const std::string& flowFile) { return Openings(flowFile, true); }
size_t ReChecks(const std::string& flowFile) { return Openings(flowFile, false); }

bool HeldFileLeft() {
  for (const FakeFile& f : Fake().files)
    if (f.name.size() > 4 && f.name.compare(f.name.size() - 4, 4, ".WU_") == 0) return true;
  return false;
}

TEST_F(RunTest, TheFilesTheRunMayDeleteAreFixedRightBeforeTheFlowFileSearch) {
  AddFakeFile("C:\\OUT\\A.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "x");
  RunFakeProgram("c:\\out");
  std::vector<std::string> calls = FileCalls();
  // The watch of the flow files comes right before their search, so that
  // one that comes after it shows.
  ASSERT_GE(calls.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 6),
            (std::vector<std::string>{"lock C:\\OUT\\", "findfirst C:\\OUT\\*.WU?", "findnext",
                                      "fix C:\\OUT\\*.WUX", "watch C:\\OUT\\*.CLO", kCloSearch}));
}

TEST_F(RunTest, WithoutHeldNamesBeforeTheRunTheSweepLooksForNone) {
  AddFakeFile("C:\\OUT\\00A1FF02.WUX");
  AddFakeFile("C:\\OUT\\00A1FF03.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "^00A1FF02.WUX\r\n");
  RunFakeProgram("C:\\OUT");
  EXPECT_EQ(Fake().output, kBanner + "C:\\OUT\\00A1FF02.WUX still in outbound\r\n");
  EXPECT_EQ(CountCalls("findfirst C:\\OUT\\00A1FF03.WU_"), 0u);
  EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF03.WUX"), nullptr);
}

// One search of *.WU? tells whether there is any *.WUX file and whether
// held names stood there before the run; the sweep then looks for the held
// name of each file it meets only in the second case. A folder under a held
// name counts as one; a folder named like a *.WUX file is no work.
TEST_F(RunTest, TheFirstLookTellsWhetherThereIsWorkAndWhetherHeldNamesStandThere) {
  struct Case {
    std::vector<std::string> names;  // files, besides F.CLO, which names 00A1FF02
    std::vector<std::string> folders;
    bool work;
    bool heldNames;
  } cases[] = {
      {{"A.WU_"}, {}, false, true},
      {{"A.WU", "A.WUY"}, {}, false, false},
      {{"A.WU_", "00A1FF03.WUX"}, {}, true, true},
      {{"00A1FF03.WUX", "A.WU_"}, {}, true, true},
      {{"00A1FF03.WUX", "A.WU", "A.WUA"}, {}, true, false},
      {{"00A1FF03.WUX"}, {"A.WU_"}, true, true},
      {{}, {"A.WU_", "B.WUX"}, false, true},
      {{"00A1FF03.WUX"}, {"B.WUX"}, true, false},
  };
  for (const Case& c : cases) {
    StartAfresh();
    std::string what;
    for (const std::string& name : c.names) {
      AddFakeFile("C:\\OUT\\" + name);
      what += name + " ";
    }
    for (const std::string& folder : c.folders) {
      AddFakeFile("C:\\OUT\\" + folder, "", kDosDirectory);
      what += folder + "\\ ";
    }
    AddFakeFile("C:\\OUT\\F.CLO", "^00A1FF02.WUX\r\n");
    RunFakeProgram("C:\\OUT");
    EXPECT_EQ(Fake().output == kBanner + "Nothing to process\r\n", !c.work) << what;
    if (c.work) {
      EXPECT_EQ(CountCalls("findfirst C:\\OUT\\00A1FF03.WU_"), c.heldNames ? 1u : 0u) << what;
      EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF03.WUX"), nullptr) << what;
    } else {
      EXPECT_EQ(FakeNames().size(), c.names.size() + c.folders.size() + 1) << what;
    }
  }
}

TEST_F(RunTest, AQuietRunReadsEachFlowFileOnceAndChecksThemOnce) {
  AddFakeFile("C:\\OUT\\0000000N.WUX");
  AddFakeFile("C:\\OUT\\U.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "0000000N.WUX\r\n");
  AddFakeFile("C:\\OUT\\G.CLO", "none\r\n");
  RunFakeProgram("C:\\OUT");
  for (const char* flowFile : {"C:\\OUT\\F.CLO", "C:\\OUT\\G.CLO"}) {
    EXPECT_EQ(ProtectPassReads(flowFile), 1u) << flowFile;
    EXPECT_EQ(ReChecks(flowFile), 1u) << flowFile;
  }
  // The driver's search, the protect pass's and the check before the sweep
  // ask for stamps; no other search does.
  EXPECT_EQ(Fake().stampedSearches,
            (std::vector<std::string>{"C:\\OUT\\*.CLO", "C:\\OUT\\*.CLO", "C:\\OUT\\*.CLO"}));
  EXPECT_EQ(FindFakeFile("C:\\OUT\\U.WUX"), nullptr);
  EXPECT_EQ(Fake().output, kBanner + "C:\\OUT\\0000000N.WUX still in outbound\r\n");
}

TEST_F(RunTest, AFileThatCameAfterTheFlowFileSearchBeganIsLeftAndListed) {
  struct Case {
    const char* what;
    bool flowFile;
    const char* late;  // added, or put in the place of a file of that name
    std::string output;
  } cases[] = {
      {"a new file, full run", true, "C:\\OUT\\LATE.WUX",
       "C:\\OUT\\0000000N.WUX still in outbound\r\nC:\\OUT\\LATE.WUX still in outbound\r\n"},
      {"a replaced file, full run", true, "C:\\OUT\\OLD.WUX",
       "C:\\OUT\\OLD.WUX still in outbound\r\nC:\\OUT\\0000000N.WUX still in outbound\r\n"},
      {"a new file, no flow file", false, "C:\\OUT\\LATE.WUX", "Killing C:\\OUT\\*.WUX\r\n"},
      {"a replaced file, no flow file", false, "C:\\OUT\\OLD.WUX", "Killing C:\\OUT\\*.WUX\r\n"},
  };
  for (const Case& c : cases) {
    StartAfresh();
    AddFakeFile("C:\\OUT\\OLD.WUX", "old");
    AddFakeFile("C:\\OUT\\U.WUX");
    AddFakeFile("C:\\OUT\\0000000N.WUX");
    if (c.flowFile) AddFakeFile("C:\\OUT\\F.CLO", "0000000N.WUX\r\n");
    std::string late = c.late;
    Fake().afterCall = [&](const std::string& call) {
      if (call == kCloSearch && CountCalls(kCloSearch) == 1) AddFakeFile(late, "queued meanwhile");
    };
    RunFakeProgram("C:\\OUT");
    ASSERT_NE(FindFakeFile(late), nullptr) << c.what;
    EXPECT_EQ(FindFakeFile(late)->bytes, "queued meanwhile") << c.what;
    // The kill went on past it.
    EXPECT_EQ(FindFakeFile("C:\\OUT\\U.WUX"), nullptr) << c.what;
    EXPECT_EQ(Fake().output, kBanner + c.output) << c.what;
  }
}

// A flow file F.CLO names 0000000N.WUX; during the run its mailer rewrites it to
// name 0000000M.WUX too, or only touches it.
class ChangingFlowFileTest : public RunTest {
 protected:
  void LayOut() {
    AddFakeFile("C:\\OUT\\0000000N.WUX");
    AddFakeFile("C:\\OUT\\0000000M.WUX");
    AddFakeFile("C:\\OUT\\U.WUX");
    AddFakeFile("C:\\OUT\\F.CLO", "0000000N.WUX\r\n");
  }
  // Each close of the flow file ends one protect pass.
  // The close of a flow file: the last open before it was of F.CLO.
  static bool EndsAPass(const std::string& call) {
    if (call.rfind("close", 0) != 0) return false;
    const std::vector<std::string>& calls = Fake().calls;
    for (auto at = calls.rbegin(); at != calls.rend(); ++at)
      if (at->rfind("open", 0) == 0) return *at == "open C:\\OUT\\F.CLO";
    return false;
  }
};

TEST_F(ChangingFlowFileTest, AFlowFileChangedBeforeTheSweepIsReadAgain) {
  struct Case {
    const char* what;
    std::string bytes;
    uint16_t time;
    bool namesM;
    bool inPlace;  // the same file, its bytes changed: no new identity
  } cases[] = {
      {"new bytes, new size", "0000000N.WUX\r\n0000000M.WUX\r\n", 0, true, false},
      {"same size, new bytes, new time", "0000000M.WUX\r\n", 1, true, false},
      // Renamed onto it by the mailer, within the same two-second DOS step:
      // only the platform's identity of the file tells.
      {"replaced by a file of the same size and stamp", "0000000M.WUX\r\n", 0, true, false},
      {"only the time", "0000000N.WUX\r\n", 7, false, false},
      // Written again in place within the same stamp, or through a shared
      // mapping, which moves no stamp: only its bytes tell.
      {"same size, new bytes, the same stamp and file", "0000000M.WUX\r\n", 0, true, true},
  };
  for (const Case& c : cases) {
    StartAfresh();
    LayOut();
    Fake().afterCall = [&](const std::string& call) {
      if (EndsAPass(call) && CountCalls("open C:\\OUT\\F.CLO") == 1 && CountCalls(call) == 1) {
        if (c.inPlace)
          const_cast<FakeFile*>(FindFakeFile("C:\\OUT\\F.CLO"))->bytes = c.bytes;
        else
          AddFakeFile("C:\\OUT\\F.CLO", c.bytes);
        const_cast<FakeFile*>(FindFakeFile("C:\\OUT\\F.CLO"))->time = c.time;
      }
    };
    RunFakeProgram("C:\\OUT");
    EXPECT_EQ(ProtectPassReads("C:\\OUT\\F.CLO"), 2u) << c.what;
    EXPECT_NE(FindFakeFile("C:\\OUT\\0000000N.WUX"), nullptr) << c.what;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\0000000M.WUX") != nullptr, c.namesM) << c.what;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\U.WUX"), nullptr) << c.what;
    EXPECT_FALSE(HeldFileLeft()) << c.what;
  }
}

// Its held name taken by another process after the first look, the file a
// flow file names once it is read again before the sweep cannot be held; it
// must not be deleted, as when it is named during the sweep.
TEST_F(ChangingFlowFileTest, AFileNamedBeforeTheSweepWhoseHeldNameIsTakenIsSpared) {
  LayOut();
  Fake().afterCall = [&](const std::string& call) {
    if (!EndsAPass(call) || CountCalls("open C:\\OUT\\F.CLO") != 1 || CountCalls(call) != 1) return;
    AddFakeFile("C:\\OUT\\0000000M.WU_", "someone else's");
    AddFakeFile("C:\\OUT\\F.CLO", "0000000N.WUX\r\n0000000M.WUX\r\n");
  };
  RunFakeProgram("C:\\OUT");
  EXPECT_EQ(ProtectPassReads("C:\\OUT\\F.CLO"), 2u);
  EXPECT_NE(FindFakeFile("C:\\OUT\\0000000M.WUX"), nullptr);
  EXPECT_NE(FindFakeFile("C:\\OUT\\0000000M.WU_"), nullptr);
  EXPECT_EQ(FindFakeFile("C:\\OUT\\U.WUX"), nullptr);
}

TEST_F(ChangingFlowFileTest, WhenTheFlowFilesCannotBeCheckedNothingIsDeleted) {
  struct Case {
    const char* what;
    bool keepsChanging;
    bool inPlace;         // its bytes change, not its stamp
    int failedFindFirst;  // 0: none
    size_t passes;
  } cases[] = {
      {"a flow file that changes after every pass", true, false, 0, 3},
      {"a flow file written in place after every pass", true, true, 0, 3},
      {"a re-check search that fails", false, false, 4, 1},
      {"a second pass's search that fails", true, false, 5, 1},
  };
  for (const Case& c : cases) {
    StartAfresh();
    LayOut();
    AddFakeFile("C:\\OUT\\F.CLO", "0000000N.WUX\r\n0000000M.WUX\r\n");
    Fake().afterCall = [&](const std::string& call) {
      if (!c.keepsChanging || !EndsAPass(call)) return;
      FakeFile* flowFile = const_cast<FakeFile*>(FindFakeFile("C:\\OUT\\F.CLO"));
      if (c.inPlace)
        std::swap(flowFile->bytes[7], flowFile->bytes[21]);  // N and M change places
      else
        flowFile->date += 1;
    };
    Fake().fail = [&](FakeService s, int n) {
      return s == FakeService::kFindFirst && n == c.failedFindFirst;
    };
    RunFakeProgram("C:\\OUT");
    Fake().fail = nullptr;
    EXPECT_EQ(ProtectPassReads("C:\\OUT\\F.CLO"), c.passes) << c.what;
    EXPECT_EQ(CountCalls("delete C:\\OUT\\U.WUX"), 0u) << c.what;
    EXPECT_FALSE(HeldFileLeft()) << c.what;
    // Restored and reported as usual.
    EXPECT_EQ(Fake().output, kBanner +
                                 "C:\\OUT\\0000000N.WUX still in outbound\r\n"
                                 "C:\\OUT\\0000000M.WUX still in outbound\r\n"
                                 "C:\\OUT\\U.WUX still in outbound\r\n")
        << c.what;
  }
}

TEST_F(RunTest, AnInterruptWhileFilesAreHeldStopsTheDeleting) {
  struct Case {
    const char* what;
    std::string after;  // the call after which the interrupt comes
    std::vector<std::string> left;
  } cases[] = {
      {"during the protect pass",
       "rename C:\\OUT\\0000000N.WUX C:\\OUT\\0000000N.WU_",
       {"C:\\OUT\\0000000N.WUX", "C:\\OUT\\U1.WUX", "C:\\OUT\\0000000M.WUX", "C:\\OUT\\U2.WUX"}},
      {"during the sweep",
       "delete C:\\OUT\\U1.WUX",
       {"C:\\OUT\\0000000N.WUX", "C:\\OUT\\0000000M.WUX", "C:\\OUT\\U2.WUX"}},
  };
  for (const Case& c : cases) {
    StartAfresh();
    AddFakeFile("C:\\OUT\\0000000N.WUX");
    AddFakeFile("C:\\OUT\\U1.WUX");
    AddFakeFile("C:\\OUT\\0000000M.WUX");
    AddFakeFile("C:\\OUT\\U2.WUX");
    AddFakeFile("C:\\OUT\\F.CLO", "0000000N.WUX\r\n0000000M.WUX\r\n");
    size_t interruptAt = 0;
    Fake().afterCall = [&](const std::string& call) {
      if (call == c.after && interruptAt == 0) {
        Fake().interruptCame = true;
        interruptAt = Fake().calls.size();
      }
    };
    EXPECT_EQ(RunFakeProgram("C:\\OUT"), 0) << c.what;
    ASSERT_NE(interruptAt, 0u) << c.what;
    const std::vector<std::string>& calls = Fake().calls;
    for (size_t i = interruptAt; i < calls.size(); ++i) {
      EXPECT_FALSE(DeletesAFile(calls[i])) << c.what << ": " << calls[i];
      EXPECT_NE(calls[i], "rename C:\\OUT\\0000000M.WUX C:\\OUT\\0000000M.WU_") << c.what;
    }
    std::vector<std::string> left;
    for (const FakeFile& f : Fake().files)
      if (f.name != "C:\\OUT\\F.CLO") left.push_back(f.name);
    EXPECT_EQ(left, c.left) << c.what;
    std::string report;
    for (const std::string& name : c.left) report += name + " still in outbound\r\n";
    EXPECT_EQ(Fake().output, kBanner + report) << c.what;
    // Let go only after the report, and only then does the interrupt end it.
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[calls.size() - 3], "findnext") << c.what;  // the report's walk ended
    EXPECT_EQ(calls[calls.size() - 2], "let go") << c.what;
    EXPECT_EQ(calls.back(), "interrupt ends the program") << c.what;
  }
}

}  // namespace

// The restore meets a failure that passes: every held file must still be
// back when the run ends, since a held file is missing to the mailer.
namespace {

TEST_F(RunTest, ARestoreThatFailsOnceIsTriedAgain) {
  struct Case {
    const char* what;
    std::string call;  // the first call with this text fails
  } cases[] = {
      {"the search for held files", "findfirst C:\\OUT\\*.WU_"},
      {"a later step of that search", "findnext"},
      {"the first rename back", "rename C:\\OUT\\00A1FF02.WU_ C:\\OUT\\00A1FF02.WUX"},
      {"the last rename back", "rename C:\\OUT\\00A1FF06.WU_ C:\\OUT\\00A1FF06.WUX"},
  };
  for (const Case& c : cases) {
    StartAfresh();
    std::string flow;
    for (const char* base : {"00A1FF02", "00A1FF04", "00A1FF06"}) {
      AddFakeFile(std::string("C:\\OUT\\") + base + ".WUX", base);
      flow += std::string("^") + base + ".WUX\r\n";
    }
    AddFakeFile("C:\\OUT\\00A1FF03.WUX", "unnamed");
    AddFakeFile("C:\\OUT\\F.CLO", flow);
    bool restoreBegun = false, failed = false;
    Fake().fail = [&](FakeService, int) {
      const std::string& call = Fake().calls.back();
      if (call == "findfirst C:\\OUT\\*.WU_") restoreBegun = true;
      if (!restoreBegun || failed || call != c.call) return false;
      failed = true;
      return true;
    };
    EXPECT_EQ(RunFakeProgram("C:\\OUT"), 0) << c.what;
    Fake().fail = nullptr;
    EXPECT_TRUE(failed) << c.what;
    EXPECT_EQ(CountCalls("pause 100"), 1u) << c.what;
    EXPECT_FALSE(HeldFileLeft()) << c.what;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF03.WUX"), nullptr) << c.what;
    EXPECT_EQ(Fake().output, kBanner +
                                 "C:\\OUT\\00A1FF02.WUX still in outbound\r\n"
                                 "C:\\OUT\\00A1FF04.WUX still in outbound\r\n"
                                 "C:\\OUT\\00A1FF06.WUX still in outbound\r\n")
        << c.what;
  }
}

// A held file whose *.WUX name is taken stays held, and is not tried again
// and again; a rename back that keeps failing is tried a few times only.
TEST_F(RunTest, ARestoreThatCannotSucceedEndsAfterAFewTries) {
  struct Case {
    const char* what;
    bool twin;  // 00A1FF02.WUX stands there again beside its held name
    bool keepsFailing;
    size_t tries;
  } cases[] = {
      {"the *.WUX name is taken", true, false, 1},
      {"the rename back always fails", false, true, 8},
  };
  for (const Case& c : cases) {
    StartAfresh();
    AddFakeFile("C:\\OUT\\00A1FF02.WU_", "held");
    if (c.twin) AddFakeFile("C:\\OUT\\00A1FF02.WUX", "twin");
    AddFakeFile("C:\\OUT\\00A1FF03.WUX", "unnamed");
    AddFakeFile("C:\\OUT\\F.CLO", "^00A1FF09.WUX\r\n");
    const std::string restore = "rename C:\\OUT\\00A1FF02.WU_ C:\\OUT\\00A1FF02.WUX";
    Fake().fail = [&](FakeService, int) { return c.keepsFailing && Fake().calls.back() == restore; };
    EXPECT_EQ(RunFakeProgram("C:\\OUT"), 0) << c.what;
    Fake().fail = nullptr;
    EXPECT_EQ(CountCalls(restore), c.tries) << c.what;
    // A short wait before each round after the first.
    EXPECT_EQ(CountCalls("pause 100"), c.tries - 1) << c.what;
    ASSERT_NE(FindFakeFile("C:\\OUT\\00A1FF02.WU_"), nullptr) << c.what;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF02.WU_")->bytes, "held") << c.what;
  }
}

}  // namespace

// A flow line written while the sweep goes on, naming a file that still
// stands unheld: the sweep looks at the flow files again every few deletes
// and milliseconds, and holds what they name before it deletes more.
namespace {

class SweepTest : public RunTest {
 protected:
  // F.CLO names 0000000N.WUX. 200 unnamed files stand in front of
  // 0000000L.WUX in search order; 0000000E.WUX comes early, tenth.
  void LayOut() {
    AddFakeFile("C:\\OUT\\0000000N.WUX", "named");
    for (int i = 0; i < 200; ++i) {
      if (i == 9) AddFakeFile("C:\\OUT\\0000000E.WUX", "queued early");
      AddFakeFile("C:\\OUT\\U" + std::to_string(i) + ".WUX");
    }
    AddFakeFile("C:\\OUT\\0000000L.WUX", "queued late");
    AddFakeFile("C:\\OUT\\F.CLO", "0000000N.WUX\r\n");
  }
  static void Append(const std::string& line) {
    FakeFile* flow = const_cast<FakeFile*>(FindFakeFile("C:\\OUT\\F.CLO"));
    flow->bytes += line;
    flow->time += 1;
  }
  static size_t UnnamedLeft() {
    size_t left = 0;
    for (const FakeFile& f : Fake().files) left += f.name.rfind("C:\\OUT\\U", 0) == 0;
    return left;
  }
};

TEST_F(SweepTest, AFileNamedDuringTheSweepIsHeldBeforeTheNextLook) {
  struct Case {
    const char* what;
    const char* named;  // named right after the first delete
    uint32_t millisecondsPerDelete;
    bool watchCannotTell;
  } cases[] = {
      {"seen within 64 deletes", "0000000L", 0, false},
      {"seen within 8 ms", "0000000E", 8, false},
      {"seen by a search where the watch cannot tell", "0000000L", 0, true},
  };
  for (const Case& c : cases) {
    StartAfresh();
    LayOut();
    Fake().watchCannotTell = c.watchCannotTell;
    std::string named = std::string("C:\\OUT\\") + c.named + ".WUX";
    Fake().afterCall = [&](const std::string& call) {
      if (call.rfind("delete", 0) != 0) return;
      Fake().milliseconds += c.millisecondsPerDelete;
      if (ProtectPassReads("C:\\OUT\\F.CLO") == 1 && call == Fake().calls.back() &&
          std::count_if(Fake().calls.begin(), Fake().calls.end(),
                        [](const std::string& x) { return x.rfind("delete", 0) == 0; }) == 1)
        Append(std::string(c.named) + ".WUX\r\n");
    };
    RunFakeProgram("C:\\OUT");
    ASSERT_NE(FindFakeFile(named), nullptr) << c.what;
    EXPECT_EQ(FindFakeFile(named)->bytes,
              std::string("queued ") + (c.named[7] == 'E' ? "early" : "late"))
        << c.what;
    EXPECT_EQ(ProtectPassReads("C:\\OUT\\F.CLO"), 2u) << c.what;
    EXPECT_EQ(UnnamedLeft(), 0u) << c.what;
    EXPECT_FALSE(HeldFileLeft()) << c.what;
    EXPECT_NE(Fake().output.find(named + " still in outbound"), std::string::npos) << c.what;
  }
}

// Its held name taken by another process, the file named during the sweep
// cannot be held; it must still not be deleted, as before the sweep.
TEST_F(SweepTest, AFileNamedDuringTheSweepWhoseHeldNameIsTakenIsSpared) {
  LayOut();
  bool named = false;
  Fake().afterCall = [&](const std::string& call) {
    if (named || call.rfind("delete", 0) != 0) return;
    named = true;
    AddFakeFile("C:\\OUT\\0000000L.WU_", "someone else's");
    Append("0000000L.WUX\r\n");
  };
  RunFakeProgram("C:\\OUT");
  ASSERT_NE(FindFakeFile("C:\\OUT\\0000000L.WUX"), nullptr);
  EXPECT_EQ(FindFakeFile("C:\\OUT\\0000000L.WUX")->bytes, "queued late");
  ASSERT_NE(FindFakeFile("C:\\OUT\\0000000L.WU_"), nullptr);
  EXPECT_EQ(UnnamedLeft(), 0u);
}

TEST_F(SweepTest, FlowFilesThatKeepChangingDuringTheSweepStopIt) {
  LayOut();
  bool sweeping = false;
  std::string lastOpen;
  Fake().afterCall = [&](const std::string& call) {
    if (call.rfind("delete", 0) == 0) sweeping = true;
    if (call.rfind("open", 0) == 0) lastOpen = call;
    bool passEnds = call.rfind("close", 0) == 0 && lastOpen == "open C:\\OUT\\F.CLO";
    // From the first delete on, the flow file changes after every pass.
    if (sweeping && (passEnds || call.rfind("delete", 0) == 0))
      const_cast<FakeFile*>(FindFakeFile("C:\\OUT\\F.CLO"))->date += 1;
  };
  RunFakeProgram("C:\\OUT");
  // Three passes in all from the look that found the change: the one before
  // the sweep counts as the first.
  EXPECT_EQ(ProtectPassReads("C:\\OUT\\F.CLO"), 3u);
  // The 64 deletes before that look: the first 63 unnamed U files and
  // 0000000E.WUX among them; nothing after it.
  EXPECT_EQ(UnnamedLeft(), 200u - 63u);
  EXPECT_EQ(FindFakeFile("C:\\OUT\\0000000E.WUX"), nullptr);
  EXPECT_NE(FindFakeFile("C:\\OUT\\0000000L.WUX"), nullptr);
  EXPECT_NE(FindFakeFile("C:\\OUT\\0000000N.WUX"), nullptr);
  EXPECT_FALSE(HeldFileLeft());
}

TEST_F(SweepTest, AQuietSweepSearchesTheFlowFilesOnlyWhereTheWatchCannotTell) {
  for (bool cannotTell : {false, true}) {
    StartAfresh();
    LayOut();
    Fake().watchCannotTell = cannotTell;
    RunFakeProgram("C:\\OUT");
    EXPECT_EQ(ProtectPassReads("C:\\OUT\\F.CLO"), 1u) << cannotTell;
    EXPECT_EQ(UnnamedLeft(), 0u) << cannotTell;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\0000000L.WUX"), nullptr) << cannotTell;
    // The driver's, the protect pass's and the re-check, which is the
    // sweep's first look; where the watch cannot tell, one more every 64
    // deletes.
    size_t stamped = Fake().stampedSearches.size();
    EXPECT_EQ(stamped, cannotTell ? 3u + 202u / 64u : 3u) << cannotTell;
    EXPECT_EQ(Fake().output, kBanner + "C:\\OUT\\0000000N.WUX still in outbound\r\n") << cannotTell;
  }
}

}  // namespace

// With no flow file at the start every *.WUX is killed; a flow file that
// comes meanwhile is seen at the next look, by deletes or by time, and
// nothing more is deleted from there on.
namespace {

TEST_F(RunTest, KillingEverythingStopsOnceAFlowFileComes) {
  struct Case {
    const char* what;
    uint32_t millisecondsPerDelete;
    bool watchCannotTell;
    size_t mostDeleted;  // before the look that sees it
  } cases[] = {
      {"seen within 64 deletes", 0, false, 64},
      {"seen within 8 ms", 4, false, 3},
      {"seen by a search where the watch cannot tell", 0, true, 64},
  };
  for (const Case& c : cases) {
    StartAfresh();
    for (int i = 0; i < 200; ++i) AddFakeFile("C:\\OUT\\U" + std::to_string(i) + ".WUX");
    AddFakeFile("C:\\OUT\\0000000L.WUX", "queued late");
    Fake().watchCannotTell = c.watchCannotTell;
    size_t deletes = 0;
    Fake().afterCall = [&](const std::string& call) {
      if (call.rfind("delete", 0) != 0) return;
      Fake().milliseconds += c.millisecondsPerDelete;
      if (++deletes == 1) AddFakeFile("C:\\OUT\\F.CLO", "0000000L.WUX\r\n");
    };
    RunFakeProgram("C:\\OUT");
    EXPECT_EQ(Fake().output, kBanner + "Killing C:\\OUT\\*.WUX\r\n") << c.what;
    ASSERT_NE(FindFakeFile("C:\\OUT\\0000000L.WUX"), nullptr) << c.what;
    EXPECT_LE(deletes, c.mostDeleted) << c.what;
  }
}

TEST_F(RunTest, KillingEverythingUndisturbedDeletesAllAndLooksOnlyWhereTheWatchCannotTell) {
  for (bool cannotTell : {false, true}) {
    StartAfresh();
    for (int i = 0; i < 200; ++i) AddFakeFile("C:\\OUT\\U" + std::to_string(i) + ".WUX");
    Fake().watchCannotTell = cannotTell;
    RunFakeProgram("C:\\OUT");
    EXPECT_TRUE(FakeNames().empty()) << cannotTell;
    // The driver's search, and one a look before the first delete and every
    // 64 deletes where the watch cannot tell.
    EXPECT_EQ(CountCalls("findfirst C:\\OUT\\*.CLO"), cannotTell ? 1u + 1u + 199u / 64u : 1u)
        << cannotTell;
  }
}

}  // namespace
