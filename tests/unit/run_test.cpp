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
