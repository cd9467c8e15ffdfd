// SPDX-License-Identifier: MIT
// The folder index of the POSIX layer on its own: names in and out, slots
// reused, the table grown and cleaned in place, refreshes, and what it does
// when memory is short (its memory comes from malloc, so a refused
// allocation is an answer it must give, never a crash or a lost entry).
#include "folder_index.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <set>
#include <string>
#include <vector>

// Allocations from malloc, calloc and realloc fail while `refuseMemory` is set, and
// once `allocationsLeft` (when not negative) has counted down to zero; the C
// library's own allocator serves them otherwise, and frees them all.
// AddressSanitizer keeps malloc to itself, so its build has no refusing
// allocator, and the tests that need one skip there.
static bool refuseMemory = false;
static int allocationsLeft = -1;
#if defined(__SANITIZE_ADDRESS__)
static const bool kMemoryCanBeRefused = false;
#else
static const bool kMemoryCanBeRefused = true;
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t count, size_t size);
extern "C" void* __libc_realloc(void* block, size_t size);
static bool Refused() {
  if (allocationsLeft == 0) return true;
  if (allocationsLeft > 0) --allocationsLeft;
  return refuseMemory;
}
extern "C" void* malloc(size_t size) { return Refused() ? nullptr : __libc_malloc(size); }
extern "C" void* calloc(size_t count, size_t size) {
  return Refused() ? nullptr : __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, size_t size) {
  return Refused() ? nullptr : __libc_realloc(block, size);
}
#endif

namespace {

// While one lives, the index gets no memory; the test's own containers may
// not allocate then, so it is set only around the index's calls.
struct NoMemory {
  NoMemory() { refuseMemory = true; }
  ~NoMemory() { refuseMemory = false; }
};

enum class Memory { kAvailable, kRefused };

std::string HexName(unsigned number) {
  char name[13];
  snprintf(name, sizeof name, "%08X.WUX", number);
  return name;
}

// Names whose home slot in the first table (64 slots) is the same, so that
// they share one run of slots.
std::vector<std::string> SameHome(size_t count) {
  std::vector<std::string> names;
  // The index places a name by the hash's bits below its six tag bits,
  // scaled to the table: in one of 64 slots, by the highest six of them.
  size_t home = (ShortNameHash(HexName(0)) >> 52) & 63;
  for (unsigned n = 0; names.size() < count; ++n)
    if (((ShortNameHash(HexName(n)) >> 52) & 63) == home) names.push_back(HexName(n));
  return names;
}

bool Has(const FolderIndex& index, const std::string& name) { return index.Find(name) != nullptr; }

FolderEntry* AddFile(FolderIndex* index, const std::string& name,
                     Memory memory = Memory::kAvailable) {
  refuseMemory = memory == Memory::kRefused;
  FolderEntry* entry = index->Add(name);
  refuseMemory = false;
  if (entry != nullptr) *entry = FolderEntry{0, EntryKind::kFile, 1};
  return entry;
}

// Every name of `live` is found with the kind it was given, and none of
// `gone`.
void ExpectHolds(const FolderIndex& index, const std::set<std::string>& live,
                 const std::set<std::string>& gone) {
  EXPECT_EQ(index.size(), live.size());
  for (const std::string& name : live) {
    const FolderEntry* entry = index.Find(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->kind, EntryKind::kFile) << name;
  }
  for (const std::string& name : gone) EXPECT_FALSE(Has(index, name)) << name;
}

TEST(FolderIndexTest, AddFindEraseInTurn) {
  // A, B and C share a run of slots, so each step also walks past live and
  // erased slots; the same name asked twice in a row comes from the slot
  // last found.
  std::vector<std::string> run = SameHome(3);
  const std::string& a = run[0];
  const std::string& b = run[1];
  const std::string& c = run[2];
  enum Op { kAdd, kErase, kFind, kMiss };
  struct Step {
    Op op;
    std::string name;
  };
  const Step steps[] = {
      {kMiss, a},  {kAdd, a},   {kFind, a}, {kFind, a},  {kAdd, b},   {kAdd, c},
      {kFind, c},  {kErase, b}, {kMiss, b}, {kFind, c},  {kFind, a},  {kErase, a},
      {kMiss, a},  {kFind, c},  {kErase, a}, {kAdd, b},  {kFind, b},  {kAdd, a},
      {kFind, a},  {kErase, c}, {kErase, b}, {kErase, a}, {kMiss, c}, {kMiss, a},
      {kErase, "NEVER.WUX"}, {kMiss, "TOOLONGNAME.WUX"},
  };
  FolderIndex index;
  std::set<std::string> live;
  int number = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(number++) + " " + step.name);
    switch (step.op) {
      case kAdd:
        ASSERT_NE(AddFile(&index, step.name), nullptr);
        live.insert(step.name);
        break;
      case kErase:
        index.Erase(step.name);
        live.erase(step.name);
        break;
      case kFind: EXPECT_TRUE(Has(index, step.name)); break;
      case kMiss: EXPECT_FALSE(Has(index, step.name)); break;
    }
    EXPECT_EQ(index.size(), live.size());
  }
}

TEST(FolderIndexTest, AddingAKnownNameGivesItsEntry) {
  FolderIndex index;
  FolderEntry* first = index.Add("A.WUX");
  ASSERT_NE(first, nullptr);
  *first = FolderEntry{0x1, EntryKind::kFolder, 2};
  FolderEntry* again = index.Add("A.WUX");
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->kind, EntryKind::kFolder);
  EXPECT_EQ(index.size(), 1u);
}

TEST(FolderIndexTest, AnEmptyIndexAnswersWithoutMemory) {
  NoMemory none;
  FolderIndex index;
  EXPECT_EQ(index.Find("A.WUX"), nullptr);
  index.Erase("A.WUX");
  bool seen = false;
  index.BeginRefresh();
  EXPECT_EQ(index.MarkKnown("A.WUX", ShortNameHash("A.WUX"), &seen), nullptr);
  index.EndRefresh();
  // The first table cannot be had either: the add says so.
  if (!kMemoryCanBeRefused) return;
  EXPECT_EQ(index.Add("A.WUX"), nullptr);
  EXPECT_EQ(index.size(), 0u);
}

TEST(FolderIndexTest, GrowingKeepsEveryLiveEntryAndNoErasedOne) {
  // Erased names along the way, and entries of every kind and spelling,
  // through several growths of the table.
  FolderIndex index;
  std::set<std::string> live, gone;
  for (unsigned n = 0; n < 5000; ++n) {
    std::string name = HexName(n * 7919u);
    FolderEntry* entry = index.Add(name);
    ASSERT_NE(entry, nullptr);
    *entry = FolderEntry{static_cast<uint16_t>(n & 0xFFF), static_cast<EntryKind>(n % 3),
                         static_cast<uint8_t>(1 + n % 2)};
    live.insert(name);
    if (n % 3 == 1) {
      std::string dropped = HexName((n - 1) * 7919u);
      index.Erase(dropped);
      live.erase(dropped);
      gone.insert(dropped);
    }
  }
  EXPECT_EQ(index.size(), live.size());
  for (unsigned n = 0; n < 5000; ++n) {
    std::string name = HexName(n * 7919u);
    const FolderEntry* entry = index.Find(name);
    if (gone.count(name) != 0) {
      EXPECT_EQ(entry, nullptr) << name;
      continue;
    }
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->lowerLetters, n & 0xFFF) << name;
    EXPECT_EQ(entry->kind, static_cast<EntryKind>(n % 3)) << name;
    EXPECT_EQ(entry->hostEntries, 1 + n % 2) << name;
  }
}

TEST(FolderIndexTest, RenamesWithoutEndCleanErasedSlotsInPlaceWithoutMemory) {
  // A rename erases one name and adds another: the slots it leaves erased
  // fill the table until it is cleaned where it stands, again and again,
  // with no memory to be had. Some names share a run, so entries move past
  // each other as the table is cleaned.
  FolderIndex index;
  std::set<std::string> live, gone;
  std::vector<std::string> run = SameHome(6);
  for (const std::string& name : run) {
    ASSERT_NE(AddFile(&index, name), nullptr);
    live.insert(name);
  }
  for (unsigned n = 0; n < 30; ++n) {
    ASSERT_NE(AddFile(&index, HexName(1000000 + n)), nullptr);
    live.insert(HexName(1000000 + n));
  }
  for (unsigned n = 0; n < 2000; ++n) {
    std::string from = *std::next(live.begin(), n % live.size());
    std::string to = HexName(2000000 + n);
    index.Erase(from);
    live.erase(from);
    gone.insert(from);
    ASSERT_NE(AddFile(&index, to, Memory::kRefused), nullptr) << "rename " << n;
    live.insert(to);
    gone.erase(to);
  }
  ExpectHolds(index, live, gone);
}

TEST(FolderIndexTest, ATableThatCannotGrowFillsToItsLastEmptySlot) {
  if (!kMemoryCanBeRefused) GTEST_SKIP() << "no refusing allocator under AddressSanitizer";
  FolderIndex index;
  std::set<std::string> live;
  // 48 entries: the next one needs a larger table of 64 slots.
  for (unsigned n = 0; n < 48; ++n) {
    ASSERT_NE(AddFile(&index, HexName(n)), nullptr);
    live.insert(HexName(n));
  }
  unsigned n = 48;
  while (AddFile(&index, HexName(n), Memory::kRefused) != nullptr) live.insert(HexName(n++));
  // One slot stays empty, so that every run of slots ends.
  EXPECT_EQ(live.size(), 63u);
  ExpectHolds(index, live, {HexName(n)});
  // A rename needs no new slot: the erased one is taken again.
  index.Erase(HexName(0));
  live.erase(HexName(0));
  ASSERT_NE(AddFile(&index, HexName(n), Memory::kRefused), nullptr);
  live.insert(HexName(n));
  ExpectHolds(index, live, {HexName(0)});
  // With memory again, the table grows and keeps everything.
  ASSERT_NE(AddFile(&index, "LAST.WUX"), nullptr);
  live.insert("LAST.WUX");
  ExpectHolds(index, live, {HexName(0)});
}

TEST(FolderIndexTest, AGrowthShortOfPartOfItsMemoryKeepsTheTableItHas) {
  if (!kMemoryCanBeRefused) GTEST_SKIP() << "no refusing allocator under AddressSanitizer";
  // A larger table is the one block made larger; when that is refused, the
  // add says so and the index goes on as it was, in the table it had.
  for (int granted : {0}) {
    FolderIndex index;
    std::set<std::string> live;
    for (unsigned n = 0; n < 48; ++n) {
      ASSERT_NE(AddFile(&index, HexName(n)), nullptr);
      live.insert(HexName(n));
    }
    allocationsLeft = granted;
    FolderEntry* entry = index.Add(HexName(48));
    allocationsLeft = -1;
    // Without a larger table the entry still has a slot in this one.
    ASSERT_NE(entry, nullptr) << granted;
    *entry = FolderEntry{0, EntryKind::kFile, 1};
    live.insert(HexName(48));
    ExpectHolds(index, live, {});
    // Asked for ahead of a look-up: a hint, the same before and after.
    index.Prefetch(ShortNameHash(HexName(1)));
    ExpectHolds(index, live, {});
  }
  FolderIndex empty;
  empty.Prefetch(ShortNameHash("A.WUX"));
  allocationsLeft = 0;
  EXPECT_EQ(empty.Add("A.WUX"), nullptr);
  allocationsLeft = -1;
  EXPECT_EQ(empty.Find("A.WUX"), nullptr);
}

TEST(FolderIndexTest, ARefreshDropsWhatWasNotRead) {
  // The index holds A, B, C, D; a read of the folder finds A, C (twice, in
  // two letter cases), E (new) and not B or D.
  FolderIndex index;
  for (const char* name : {"A.WUX", "B.WUX", "C.WUX", "D.WUX"}) ASSERT_NE(AddFile(&index, name), nullptr);
  index.BeginRefresh();
  struct Read {
    const char* name;
    bool known;
    bool seen;
  };
  const Read reads[] = {
      {"A.WUX", true, false}, {"C.WUX", true, false}, {"E.WUX", false, false},
      {"C.WUX", true, true},  {"A.WUX", true, true},
  };
  for (const Read& read : reads) {
    bool seen = false;
    FolderEntry* entry = index.MarkKnown(read.name, ShortNameHash(read.name), &seen);
    EXPECT_EQ(entry != nullptr, read.known) << read.name;
    if (entry != nullptr) { EXPECT_EQ(seen, read.seen) << read.name; }
    if (entry == nullptr) { ASSERT_NE(AddFile(&index, read.name), nullptr); }
  }
  // An entry the layer adds during the read counts as read, as E did.
  ASSERT_NE(AddFile(&index, "F.WUX"), nullptr);
  index.EndRefresh();
  ExpectHolds(index, {"A.WUX", "C.WUX", "E.WUX", "F.WUX"}, {"B.WUX", "D.WUX"});
  // The next refresh starts afresh: nothing counts as seen in it yet.
  index.BeginRefresh();
  bool seen = true;
  ASSERT_NE(index.MarkKnown("C.WUX", ShortNameHash("C.WUX"), &seen), nullptr);
  EXPECT_FALSE(seen);
  index.EndRefresh();
  ExpectHolds(index, {"C.WUX"}, {"A.WUX", "E.WUX", "F.WUX"});
}

TEST(FolderIndexTest, AnEntryUnreadForManyFailedRefreshesIsNeverSeenTwice) {
  // A refresh that fails has no end, so an entry keeps the generation of
  // its last read while the count goes on, round and past its wrap.
  for (unsigned failed : {0u, 1u, 253u, 254u, 255u, 256u, 257u, 510u, 511u}) {
    FolderIndex index;
    ASSERT_NE(AddFile(&index, "A.WUX"), nullptr);
    index.BeginRefresh();
    bool seen = true;
    ASSERT_NE(index.MarkKnown("A.WUX", ShortNameHash("A.WUX"), &seen), nullptr);
    for (unsigned n = 0; n < failed; ++n) index.BeginRefresh();
    index.BeginRefresh();
    ASSERT_NE(index.MarkKnown("A.WUX", ShortNameHash("A.WUX"), &seen), nullptr);
    EXPECT_FALSE(seen) << failed << " failed refreshes";
    ASSERT_NE(index.MarkKnown("A.WUX", ShortNameHash("A.WUX"), &seen), nullptr);
    EXPECT_TRUE(seen) << failed << " failed refreshes";
  }
}

TEST(FolderIndexTest, ARefreshSurvivesTheTableBeingCleanedAndGrown) {
  // Marks made before a growth or an in-place cleaning still count at the
  // end of the refresh.
  for (unsigned added : {10u, 3000u}) {
    FolderIndex index;
    for (unsigned n = 0; n < 30; ++n) ASSERT_NE(AddFile(&index, HexName(n)), nullptr);
    index.BeginRefresh();
    std::set<std::string> live, gone;
    for (unsigned n = 0; n < 30; n += 2) {
      bool seen;
      ASSERT_NE(index.MarkKnown(HexName(n), ShortNameHash(HexName(n)), &seen), nullptr);
      live.insert(HexName(n));
      gone.insert(HexName(n + 1));
    }
    // Churn to force cleanings (few entries) or growths (many).
    for (unsigned n = 0; n < added; ++n) {
      std::string name = HexName(500000 + n);
      ASSERT_NE(AddFile(&index, name), nullptr);
      if (added < 100) {
        for (unsigned k = 0; k < 20; ++k) {
          std::string temporary = HexName(600000 + n * 20 + k);
          ASSERT_NE(AddFile(&index, temporary), nullptr);
          index.Erase(temporary);
        }
      }
      live.insert(name);
    }
    index.EndRefresh();
    ExpectHolds(index, live, gone);
  }
}

TEST(FolderIndexTest, HostSpellingIsTheNameInSomeLetterCase) {
  struct Case {
    const char* upper;
    const char* host;
    bool kept;
  };
  const Case cases[] = {
      {"AB12CD34.WUX", "AB12CD34.WUX", true}, {"AB12CD34.WUX", "ab12cd34.wux", true},
      {"AB12CD34.WUX", "Ab12cD34.wUx", true}, {"A_B.C", "a_b.c", true},
      {"ABCDEFGH.IJK", "abcdefgh.ijk", true}, {"AB.WUX", "AC.WUX", false},
      {"AB.WUX", "AB.WU", false},             {"A@.WUX", "a`.wux", false},
      {"A1.WUX", "A\x11.WUX", false},        {"", "", true},
  };
  for (const Case& c : cases) {
    FolderEntry entry{0xABC, EntryKind::kFile, 1};
    EXPECT_EQ(SetHostName(&entry, c.upper, c.host), c.kept) << c.upper << " " << c.host;
    char spelled[13];
    HostNameOf(c.upper, entry, spelled);
    if (c.kept) EXPECT_STREQ(spelled, c.host);
    else EXPECT_EQ(entry.lowerLetters, 0xABC) << "left as it was";
  }
}

// Every 8.3 name has a key of its own, and a name of no 8.3 shape is never
// taken for one that has it.
TEST(FolderIndexTest, EachEightDotThreeNameIsKeptUnderItsOwnKeyAndNoOtherShapeIsKept) {
  const std::vector<std::string> kept = {"A", "A.B", "AB", "A.BC", "ABCDEFGH", "ABCDEFGH.ABC", "ABCDEFG.ABC",
                                         "ABCDEFG.HAB", "ABCDEFGH.AB", "12345678.WUX", "1234567.8WU"};
  FolderIndex index;
  for (const std::string& name : kept) ASSERT_NE(AddFile(&index, name), nullptr) << name;
  ExpectHolds(index, std::set<std::string>(kept.begin(), kept.end()), {});
  // Shapes no 8.3 name has, some of them a kept name's bytes less its dot,
  // or with a dot more; none is another name's key.
  for (const char* shape : {"ABCDEFGHABC", "ABCDEFG..ABC", "ABCDEFGH.A.C", "ABCDEFGHI.WUX",
                            "ABCDEFGHI", "ABCDEFGHIJKL", "ABC.DEFGH.AB", "12345678WUX"})
    EXPECT_EQ(index.Find(shape), nullptr) << '"' << shape << '"';
  EXPECT_EQ(index.Add("ABCDEFGHABC"), nullptr);
  EXPECT_EQ(index.Add("ABCDEFGHIJKLM"), nullptr);
  EXPECT_EQ(index.size(), kept.size());
}

TEST(FolderIndexTest, UpperShortNameTakesEightDotThreeLengthsOnly) {
  EXPECT_EQ(UpperShortName("ab12cd34.wux").view(), "AB12CD34.WUX");
  EXPECT_EQ(UpperShortName("a~b").view(), "A~B");
  EXPECT_EQ(UpperShortName("abcdefghi.wux").length, 0);
}

}  // namespace
