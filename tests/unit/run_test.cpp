// Whole runs on the in-memory DOS, where the search order is fixed and a
// failure can be put into any single call.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fake_dos.h"

namespace {

const std::string kBanner = "\r\nWuxsweep v1.03 * Kills old *.WUX files in outbound\r\n\r\n";

// The calls other than console writes.
std::vector<std::string> FileCalls() {
  std::vector<std::string> calls;
  for (const std::string& call : Fake().calls)
    if (call.rfind("write", 0) != 0) calls.push_back(call);
  return calls;
}

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const FakeFile& f : Fake().files) names.push_back(f.name);
  return names;
}

class RunTest : public testing::Test {
 protected:
  void SetUp() override { ResetFake(); }
  void TearDown() override { ResetFake(); }
};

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
    ResetFake();
    EXPECT_EQ(RunFakeProgram(c.tail), 0);
    EXPECT_EQ(FileCalls().at(0), "findfirst " + c.folder + "*.WUX") << c.tail;
    EXPECT_EQ(Fake().output, kBanner + "Nothing to process\r\n");
  }
}

TEST_F(RunTest, WithoutArgumentOnlyTheUsageLineIsPrinted) {
  for (const char* tail : {"", " ", "\t \t"}) {
    ResetFake();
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
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\OUT\\B.WUX", "C:\\OUT\\C.WUX"}));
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

TEST_F(RunTest, AStaleHeldFileNeverReplacesTheNamedFile) {
  AddFakeFile("C:\\OUT\\00A1FF02.WUX", "queued");
  AddFakeFile("C:\\OUT\\00A1FF02.WU_", "stale");
  AddFakeFile("C:\\OUT\\00A1FF03.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "^00A1FF02.WUX\r\n");
  RunFakeProgram("C:\\OUT");
  EXPECT_EQ(Fake().output, kBanner + "C:\\OUT\\00A1FF02.WUX still in outbound\r\n");
  EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF02.WUX")->bytes, "queued");
  EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF02.WU_")->bytes, "stale");
  EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF03.WUX"), nullptr);
}

TEST_F(RunTest, EveryChannelIsClosedBeforeTheFirstDelete) {
  AddFakeFile("C:\\OUT\\A.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "x");
  // The first close fails, so channel 1 is still open when the sweep begins.
  Fake().fail = [](FakeService s, int n) { return s == FakeService::kClose && n == 1; };
  RunFakeProgram("C:\\OUT");
  const std::vector<std::string>& calls = Fake().calls;
  size_t lastClose = 0, firstDelete = 0;
  for (size_t i = 0; i < calls.size(); ++i) {
    if (calls[i].rfind("close", 0) == 0) lastClose = i;
    if (calls[i].rfind("delete", 0) == 0 && firstDelete == 0) firstDelete = i;
  }
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "close 5"), 2);
  EXPECT_LT(lastClose, firstDelete);
}

TEST_F(RunTest, AFailedWriteChangesNothingElse) {
  AddFakeFile("C:\\OUT\\A.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "A.WUX\r\n0000000A.WUX\r\n");
  AddFakeFile("C:\\OUT\\0000000A.WUX");
  Fake().fail = [](FakeService s, int) { return s == FakeService::kWrite; };
  EXPECT_EQ(RunFakeProgram("C:\\OUT"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"C:\\OUT\\F.CLO", "C:\\OUT\\0000000A.WUX"}));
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
      {"the first protect rename", FakeService::kRename, 1},
      {"a read in the middle of the flow file", FakeService::kRead, 4},
      {"the open of the flow file", FakeService::kOpen, 1},
      {"the search for flow files", FakeService::kFindFirst, 2},
      {"the close of the first flow file", FakeService::kClose, 1},
      {"the first move back of the file position", FakeService::kSeek, 1},
  };
  for (const Case& c : cases) {
    ResetFake();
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

TEST_F(DoubtTest, ARenameThatFindsNoFileLeavesNoDoubt) {
  LayOut();
  AddFakeFile("C:\\OUT\\G.CLO", "^0000GONE.WUX\r\n");
  RunFakeProgram("C:\\OUT");
  EXPECT_EQ(FindFakeFile("C:\\OUT\\00A1FF03.WUX"), nullptr);
  EXPECT_NE(FindFakeFile("C:\\OUT\\00A1FF02.WUX"), nullptr);
}

TEST_F(RunTest, InterruptsAreHeldFromTheFirstHoldUntilTheRestoreIsDone) {
  AddFakeFile("C:\\OUT\\00A1FF02.WUX");
  AddFakeFile("C:\\OUT\\00A1FF03.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "no mention\r\n^00A1FF02.WUX\r\n");
  RunFakeProgram("C:\\OUT");
  std::vector<std::string> calls = FileCalls();
  auto at = [&](const std::string& call) { return std::find(calls.begin(), calls.end(), call) - calls.begin(); };
  long hold = at("hold"), letGo = at("let go");
  ASSERT_LT(letGo, static_cast<long>(calls.size()));
  EXPECT_EQ(calls[hold + 1], "rename C:\\OUT\\00A1FF02.WUX C:\\OUT\\00A1FF02.WU_");
  // The restore's walk ends (its last find next) before they are let go.
  EXPECT_EQ(calls[letGo - 2], "rename C:\\OUT\\00A1FF02.WU_ C:\\OUT\\00A1FF02.WUX");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "hold"), 1);
  // Only the report's search and console writes come after.
  EXPECT_EQ(calls[letGo + 1], "findfirst C:\\OUT\\*.WUX");
}

}  // namespace

namespace {

TEST_F(RunTest, AFlowFileThatVanishesBeforeItIsReadLeavesEverythingInPlace) {
  AddFakeFile("C:\\OUT\\00A1FF02.WUX");
  AddFakeFile("C:\\OUT\\F.CLO", "^00A1FF02.WUX\r\n");
  // Its mailer rewrites it by deleting and creating it again; the open
  // falls between the two.
  Fake().fail = [](FakeService s, int) {
    if (s == FakeService::kOpen) Fake().files.pop_back();
    return false;
  };
  RunFakeProgram("C:\\OUT");
  EXPECT_NE(FindFakeFile("C:\\OUT\\00A1FF02.WUX"), nullptr);
}

}  // namespace
