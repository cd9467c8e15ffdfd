// SPDX-License-Identifier: MIT
// The outbound's busy flags in whole runs on the in-memory DOS: taken before
// the first flow file is read, waited for while another process holds one,
// and let go before the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../core_test.h"
#include "fake_dos.h"
#include "wux_product.h"

namespace {

const std::string kBanner = std::string("\r\n") + WUX_BANNER + "\r\n\r\n";
// The text of the run's own flags: the fake's process id and the word.
const std::string kOwnFlag = "4242 wux\r\n";

class BusyFlagTest : public CoreTest {
 protected:
  // F.CLO names 0000000N.WUX; U.WUX is named by nothing.
  static void LayOut() {
    AddFakeFile("C:\\OUT\\0000000N.WUX", "named");
    AddFakeFile("C:\\OUT\\U.WUX", "unnamed");
    AddFakeFile("C:\\OUT\\F.CLO", "0000000N.WUX\r\n");
  }
  static long At(const std::string& call) {
    const std::vector<std::string>& calls = Fake().calls;
    return std::find(calls.begin(), calls.end(), call) - calls.begin();
  }
  static long LastAt(const std::string& call) {
    const std::vector<std::string>& calls = Fake().calls;
    return calls.rend() - std::find(calls.rbegin(), calls.rend(), call) - 1;
  }
  static size_t Count(const std::string& prefix) {
    return std::count_if(Fake().calls.begin(), Fake().calls.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }
  // Where the protect pass opened a flow file to read its lines (its first
  // read, of one byte, asks whether it is at its end), one place for each
  // pass. The re-check before the sweep reads a flow file's bytes whole,
  // flag or not: it only compares them.
  static std::vector<long> LinesReadAt(const std::string& flowFile) {
    const std::vector<std::string>& calls = Fake().calls;
    std::vector<long> at;
    for (size_t i = 0; i + 1 < calls.size(); ++i)
      if (calls[i] == "open " + flowFile && calls[i + 1] == "read 1") at.push_back(static_cast<long>(i));
    return at;
  }
  static bool OwnFlagStands() {
    for (const FakeFile& f : Fake().files)
      if (f.bytes == kOwnFlag) return true;
    return false;
  }
  // Run, swept or not: what the report says and what stays.
  static void ExpectSwept(bool swept, const std::string& what) {
    EXPECT_EQ(FindFakeFile("C:\\OUT\\U.WUX") == nullptr, swept) << what;
    ASSERT_NE(FindFakeFile("C:\\OUT\\0000000N.WUX"), nullptr) << what;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\0000000N.WU_"), nullptr) << what;
    EXPECT_FALSE(OwnFlagStands()) << what;
    EXPECT_EQ(Fake().output, kBanner + "C:\\OUT\\0000000N.WUX still in outbound\r\n" +
                                 (swept ? "" : "C:\\OUT\\U.WUX still in outbound\r\n"))
        << what;
  }
};

TEST_F(BusyFlagTest, AQuietRunTakesEachNodesFlagBeforeReadingAndLetsGoBeforeTheReport) {
  LayOut();
  AddFakeFile("C:\\OUT\\G.CLO", "none\r\n");
  std::string flagWhenRead;
  Fake().afterCall = [&](const std::string& call) {
    if (call == "open C:\\OUT\\F.CLO") flagWhenRead = FindFakeFile("C:\\OUT\\F.BSY")->bytes;
  };
  RunFakeProgram("C:\\OUT");
  EXPECT_EQ(flagWhenRead, kOwnFlag);
  // Both flags before the first flow file is read, and the first hold.
  EXPECT_LT(At("rename C:\\OUT\\G.BS_ C:\\OUT\\G.BSY"), At("open C:\\OUT\\F.CLO"));
  // Let go after the restore, before the report's search.
  long restored = At("rename C:\\OUT\\0000000N.WU_ C:\\OUT\\0000000N.WUX");
  EXPECT_LT(restored, At("delete C:\\OUT\\F.BSY"));
  EXPECT_LT(At("delete C:\\OUT\\G.BSY"), LastAt("findfirst C:\\OUT\\*.WUX"));
  EXPECT_EQ(FakeNames(),
            (std::vector<std::string>{"C:\\OUT\\0000000N.WUX", "C:\\OUT\\F.CLO", "C:\\OUT\\G.CLO"}));
  ExpectSwept(true, "quiet");
  EXPECT_EQ(Count("pause"), 0u);
}

// A run keeps up to 256 of its flags in mind; with more nodes it finds the
// rest by a search at the release. Either way none stays, and the other
// flags in the outbound stay as they are.
TEST_F(BusyFlagTest, EveryFlagIsLetGoHoweverManyNodesThereAre) {
  for (int nodes : {1, 255, 256, 300}) {
    StartAfresh();
    LayOut();
    for (int i = 0; i < nodes; ++i) AddFakeFile("C:\\OUT\\N" + std::to_string(i) + ".CLO", "none\r\n");
    AddFakeFile("C:\\OUT\\OTHER.BSY", "");
    AddFakeFile("C:\\OUT\\MAILER.BSY", "77\n");
    RunFakeProgram("C:\\OUT");
    ExpectSwept(true, std::to_string(nodes) + " nodes");
    EXPECT_EQ(Count("findfirst C:\\OUT\\*.BSY") != 0, nodes + 1 > 256) << nodes;
    EXPECT_NE(FindFakeFile("C:\\OUT\\OTHER.BSY"), nullptr) << nodes;
    EXPECT_EQ(FindFakeFile("C:\\OUT\\MAILER.BSY")->bytes, "77\n") << nodes;
  }
}

// Another process's flag: a session of a mailer, a tosser at work, or a
// flag of an earlier run of this program that is still running.
TEST_F(BusyFlagTest, ABusyNodeIsWaitedForWithNoFlagHeldAndThenTheRunGoesOnOrGivesUp) {
  struct Case {
    const char* what;
    std::string flagName, flagText;
    unsigned freedAfterPauses;  // 0: never
    bool swept;
  } cases[] = {
      {"a session that ends after three seconds", "C:\\OUT\\F.BSY", "1234\n", 3, true},
      {"a flag in another letter case", "C:\\OUT\\f.bsy", "1234\n", 1, true},
      {"a session that outlasts the bound", "C:\\OUT\\F.BSY", "1234\n", 0, false},
      {"an empty flag that stays", "C:\\OUT\\F.BSY", "", 0, false},
      {"a run of this program that is still running", "C:\\OUT\\F.BSY", "77 wux\r\n", 0, false},
  };
  for (const Case& c : cases) {
    StartAfresh();
    AddFakeFile("C:\\OUT\\A.CLO", "none\r\n");  // a node before it, whose flag is let go
    LayOut();
    AddFakeFile(c.flagName, c.flagText);
    Fake().runningProcesses.insert(77);
    bool heldDuringPause = false;
    Fake().afterCall = [&](const std::string& call) {
      if (call.rfind("pause", 0) != 0) return;
      heldDuringPause = heldDuringPause || OwnFlagStands();
      if (Count("pause") == c.freedAfterPauses) RemoveFakeFile(c.flagName);
    };
    RunFakeProgram("C:\\OUT");
    EXPECT_FALSE(heldDuringPause) << c.what;
    ExpectSwept(c.swept, c.what);
    EXPECT_EQ(FindFakeFile(c.flagName) != nullptr, c.freedAfterPauses == 0) << c.what;
    if (c.freedAfterPauses == 0) {
      // About every second for five minutes, and nothing held meanwhile.
      EXPECT_EQ(Count("pause"), 300u) << c.what;
      EXPECT_EQ(Count("pause 1000"), 300u) << c.what;
      EXPECT_LE(Fake().milliseconds, 300000u) << c.what;
      EXPECT_EQ(Count("open C:\\OUT\\F.CLO"), 0u) << c.what;
      EXPECT_EQ(Count("rename C:\\OUT\\0"), 0u) << c.what;
    } else {
      EXPECT_EQ(Count("pause"), c.freedAfterPauses) << c.what;
    }
  }
}

// A flag that a killed run of this program left names a process that is
// gone: it is removed and the node's flag taken anew. Another program's
// flag, however old, is never removed.
TEST_F(BusyFlagTest, OnlyAStaleFlagOfThisProgramIsRemoved) {
  struct Case {
    const char* what;
    std::string text;
    bool removed;
  } cases[] = {
      {"a killed run's flag", "999 wux\r\n", true},
      {"this run's own id, left by a killed run before it", "4242 wux\r\n", true},
      {"a mailer's flag with a gone process", "999\n", false},
      {"a flag with more behind the word", "999 wux\r\nmore", false},
      {"an id too large for any process", "99999999999 wux\r\n", false},
  };
  for (const Case& c : cases) {
    StartAfresh();
    LayOut();
    AddFakeFile("C:\\OUT\\F.BSY", c.text);
    RunFakeProgram("C:\\OUT");
    ExpectSwept(c.removed, c.what);
    const FakeFile* flag = FindFakeFile("C:\\OUT\\F.BSY");
    EXPECT_EQ(flag == nullptr, c.removed) << c.what;
    if (flag != nullptr) {
      EXPECT_EQ(flag->bytes, c.text) << c.what;
    }
  }
}

// A flag is made whole under its making name (`F.BS_`) and renamed into
// place; a run killed in between leaves that name, which the next run
// clears when it can tell it as a leftover of this program.
TEST_F(BusyFlagTest, ALeftOverOfAKilledRunIsClearedBeforeTheFlagIsMade) {
  struct Case {
    const char* what;
    std::string text;
    bool cleared;
  } cases[] = {
      {"killed before the text was written", "", true},
      {"killed before the rename", "999 wux\r\n", true},
      {"another program's file of that name", "mine\n", false},
  };
  for (const Case& c : cases) {
    StartAfresh();
    LayOut();
    AddFakeFile("C:\\OUT\\F.BS_", c.text);
    RunFakeProgram("C:\\OUT");
    EXPECT_EQ(FindFakeFile("C:\\OUT\\F.BS_") == nullptr, c.cleared) << c.what;
    EXPECT_EQ(Count("rename C:\\OUT\\F.BS_ C:\\OUT\\F.BSY"), c.cleared ? 1u : 0u) << c.what;
    // Without its flag the run goes on as a run without flags does.
    ExpectSwept(true, c.what);
  }
}

// No worse than a run without flags: the holds and the sweep go on.
TEST_F(BusyFlagTest, AFlagThatCannotBeMadeLeavesTheRunAsWithoutFlags) {
  struct Case {
    const char* what;
    FakeService service;
  } cases[] = {
      {"the create fails", FakeService::kCreate},
      {"the text cannot be written", FakeService::kWrite},
  };
  for (const Case& c : cases) {
    StartAfresh();
    LayOut();
    // The first call of the service on a file: the console's writes go to
    // handle 1.
    Fake().fail = [&](FakeService s, int) {
      bool first = Count(s == FakeService::kCreate ? "create" : "write 5") == 1;
      return s == c.service && first && Fake().calls.back() != "write";
    };
    RunFakeProgram("C:\\OUT");
    Fake().fail = nullptr;
    // A flag whose text is not there whole would keep the node back for good.
    EXPECT_EQ(FindFakeFile("C:\\OUT\\F.BSY"), nullptr) << c.what;
    ExpectSwept(true, c.what);
  }
}

// A flow file that comes once files are held gets its flag before it is
// read; where its node is busy, the run deletes nothing more.
TEST_F(BusyFlagTest, AFlowFileThatComesLaterIsReadOnlyUnderItsFlag) {
  for (bool busy : {false, true}) {
    StartAfresh();
    LayOut();
    Fake().afterCall = [&](const std::string& call) {
      if (call != "rename C:\\OUT\\0000000N.WUX C:\\OUT\\0000000N.WU_") return;
      if (busy) AddFakeFile("C:\\OUT\\H.BSY", "1234\n");
      AddFakeFile("C:\\OUT\\H.CLO", "none\r\n");
    };
    RunFakeProgram("C:\\OUT");
    std::vector<long> linesRead = LinesReadAt("C:\\OUT\\H.CLO");
    EXPECT_EQ(linesRead.size(), busy ? 0u : 1u) << busy;
    if (!busy && !linesRead.empty()) {
      EXPECT_LT(At("rename C:\\OUT\\H.BS_ C:\\OUT\\H.BSY"), linesRead[0]);
    }
    EXPECT_EQ(FindFakeFile("C:\\OUT\\H.BSY") != nullptr, busy) << busy;
    ExpectSwept(!busy, busy ? "busy" : "free");
  }
}

}  // namespace
