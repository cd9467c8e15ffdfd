// SPDX-License-Identifier: MIT
// Taking and letting go of the outbound's busy flags.
#include "busy_flag.h"

#include "../platform/dos.h"
#include "name_buffer.h"

constexpr Bytes kFlagExtension = Text(".BSY");
constexpr Bytes kFlagPattern = Text("*.BSY");
// A flag holds the process id of its maker as text, as mailers write it;
// the word behind it tells a flag of this program, so that a later run can
// know one that a killed run left behind.
constexpr Bytes kFlagWord = Text(" wux\r\n");
// The last byte of the name a flag is made under before it is renamed into
// place.
enum : char { kMakingLastByte = '_' };

static DosFindData flagArea;

// The flags this run holds, by the base of their flow file's name, so that
// neither a later protect pass nor the release has to look for them. A run
// with more nodes than this finds the rest of its flags by a search of the
// outbound at the release.
enum : unsigned { kMostFlagsKept = 256 };
struct KeptFlags {
  char bases[kMostFlagsKept][8];
  uint8_t lengths[kMostFlagsKept];
  unsigned count;
  bool more;  // some flag taken is not kept here
};
static KeptFlags kept;

static bool IsKept(Bytes base) {
  for (unsigned i = 0; i < kept.count; ++i) {
    if (kept.lengths[i] != base.length) continue;
    unsigned at = 0;
    while (at < base.length && kept.bases[i][at] == base.data[at]) ++at;
    if (at == base.length) return true;
  }
  return false;
}

static BusyFlag Keep(Bytes base, BusyFlag flag) {
  if (flag != BusyFlag::kTaken || IsKept(base)) return flag;
  if (kept.count == kMostFlagsKept || base.length > sizeof kept.bases[0]) {
    kept.more = true;
    return flag;
  }
  CopyBytes(kept.bases[kept.count], base.data, base.length);
  kept.lengths[kept.count++] = static_cast<uint8_t>(base.length);
  return flag;
}

static Bytes BaseOf(Bytes flowFile) {
  unsigned length = 0;
  while (length < flowFile.length && flowFile.data[length] != '.') ++length;
  return Bytes{flowFile.data, length};
}

// The text of a flag: an id of up to ten digits and the word.
struct FlagText {
  char bytes[10 + kFlagWord.length];
  unsigned length;
};

static FlagText FlagTextOf(uint32_t id) {
  char digits[10];
  unsigned count = 0;
  do {
    digits[count++] = static_cast<char>('0' + id % 10);
    id /= 10;
  } while (id != 0);
  FlagText text;
  text.length = 0;
  while (count > 0) text.bytes[text.length++] = digits[--count];
  CopyBytes(text.bytes + text.length, kFlagWord.data, kFlagWord.length);
  text.length += kFlagWord.length;
  return text;
}

// What a flag's name holds now.
enum class FlagFound : unsigned char {
  kNone,
  kEmpty,
  kOfThisProgram,  // with the id of the run that made it
  kOther,          // another program's flag
  kUnreadable,     // a folder, or a flag that could not be opened or read
};

static FlagFound ReadFlag(const char* flag, uint32_t* maker) {
  DosHandle handle;
  if (!DosOpen(flag, kDosOpenReadOnly, &handle)) {
    uint16_t error = DosLastError();
    return error == kDosFileNotFound || error == kDosPathNotFound ? FlagFound::kNone
                                                                  : FlagFound::kUnreadable;
  }
  // One byte more than the longest text, to see a longer one.
  char bytes[sizeof(FlagText::bytes) + 1];
  uint16_t got = 0;
  bool read = DosRead(handle, bytes, sizeof bytes, &got);
  DosClose(handle);
  if (!read) return FlagFound::kUnreadable;
  if (got == 0) return FlagFound::kEmpty;
  unsigned digits = 0;
  uint64_t value = 0;
  while (digits < got && digits < 10 && bytes[digits] >= '0' && bytes[digits] <= '9')
    value = value * 10 + static_cast<unsigned>(bytes[digits++] - '0');
  if (digits == 0 || value > 0xFFFFFFFFu || got != digits + kFlagWord.length) return FlagFound::kOther;
  for (unsigned i = 0; i < kFlagWord.length; ++i)
    if (bytes[digits + i] != kFlagWord.data[i]) return FlagFound::kOther;
  *maker = static_cast<uint32_t>(value);
  return FlagFound::kOfThisProgram;
}

// Whether a flag of this program was made by a run that is over, or by
// this one: either way no other run of it holds that node.
static bool MadeByNoOtherRun(uint32_t maker) {
  return maker == DosProcessId() || !DosProcessRunning(maker);
}

// Removes a flag's making name again. A name left behind stays until the
// next run of that node clears it, so a delete that fails is tried again.
static void RemoveMaking(const char* making) {
  for (unsigned tries = 0; tries < 3; ++tries)
    if (DosDelete(making)) return;
}

// A new flag with this run's text: made whole under a name of its own and
// renamed into place, since a flag without its text, left by a run killed
// between the two, could never be told as this program's and would keep the
// node's mail back for good. The rename never replaces a flag: one that
// another process made meanwhile makes it fail, and the node is busy.
static BusyFlag MakeFlag(const char* flag, const char* making, const char* flowFile) {
  DosHandle handle;
  bool created = DosCreateNew(making, flowFile, &handle);
  if (!created && DosLastError() == kDosFileExists) {
    // Left by a run that was killed while it made the flag: empty, or with
    // the text of a run that is no longer running.
    uint32_t maker = 0;
    FlagFound found = ReadFlag(making, &maker);
    bool leftOver =
        found == FlagFound::kEmpty || (found == FlagFound::kOfThisProgram && MadeByNoOtherRun(maker));
    if (leftOver && DosDelete(making)) created = DosCreateNew(making, flowFile, &handle);
  }
  if (!created) return BusyFlag::kNotMade;
  FlagText text = FlagTextOf(DosProcessId());
  uint16_t written = 0;
  bool whole = DosWrite(handle, text.bytes, static_cast<uint16_t>(text.length), &written) &&
               written == text.length;
  if (!DosClose(handle) || !whole) {
    RemoveMaking(making);
    return BusyFlag::kNotMade;
  }
  if (DosRename(making, flag)) return BusyFlag::kTaken;
  RemoveMaking(making);
  // A file system that renames no file without replacing one (FUSE FAT)
  // can hold no flag of this program's: the run goes on without.
  uint32_t maker;
  return ReadFlag(flag, &maker) == FlagFound::kNone ? BusyFlag::kNotMade : BusyFlag::kBusy;
}

// The flag's full name, the name it is made under (its last byte `_`, as
// a held name) and its flow file's, in three buffers; false when any does
// not fit.
static bool FormFlagNames(Bytes folder, Bytes flowFile, NameBuffer* flag, NameBuffer* making,
                          NameBuffer* flow) {
  unsigned baseLength = BaseOf(flowFile).length;
  if (!FillNameBuffer(flag, folder) ||
      !ReplaceNameFromBytes(flag, folder.length, Bytes{flowFile.data, baseLength}) ||
      !ReplaceNameFromBytes(flag, folder.length + baseLength, kFlagExtension) ||
      !FillNameBuffer(making, Bytes{flag->text, flag->length}) || !FillNameBuffer(flow, folder) ||
      !ReplaceNameFromBytes(flow, folder.length, flowFile))
    return false;
  making->text[making->length - 1] = kMakingLastByte;
  return true;
}

static BusyFlag TakeFlag(Bytes folder, Bytes flowFile) {
  NameBuffer flag, making, flow;
  if (!FormFlagNames(folder, flowFile, &flag, &making, &flow)) return BusyFlag::kNotMade;
  // Twice at most: a stale flag removed, or one that went while it was read.
  for (unsigned tries = 0; tries < 2; ++tries) {
    uint32_t maker = 0;
    FlagFound found = ReadFlag(flag.text, &maker);
    if (found == FlagFound::kNone) {
      BusyFlag made = MakeFlag(flag.text, making.text, flow.text);
      if (made != BusyFlag::kBusy) return made;
      continue;  // another process's flag came meanwhile: read it
    }
    if (found != FlagFound::kOfThisProgram) return BusyFlag::kBusy;
    if (maker == DosProcessId()) return BusyFlag::kTaken;
    // A run of this program that is still going on keeps its flags; one
    // that is not left its flag when it was killed, and that flag would keep
    // the node's mail back until someone removed it.
    if (!MadeByNoOtherRun(maker) || !DosDelete(flag.text)) return BusyFlag::kBusy;
  }
  return BusyFlag::kBusy;
}

BusyFlag TakeBusyFlag(Bytes folder, Bytes flowFile) {
  Bytes base = BaseOf(flowFile);
  if (IsKept(base)) return BusyFlag::kTaken;
  return Keep(base, TakeFlag(folder, flowFile));
}

// Lets go of the flags one search of *.BSY finds; true when nothing is
// left to try again: the search went to its end, and every flag of this run
// it found is gone and every other one could be read.
static bool ReleaseRound(NameBuffer* flag, unsigned folderLength) {
  DosSetTransferArea(&flagArea);
  bool settled = true;
  bool found = DosFindFirst(flag->text, kDosAnyFile);
  while (found) {
    uint32_t maker = 0;
    if (!ReplaceNameFrom(flag, folderLength, flagArea.name)) {
      settled = false;
    } else {
      // A flag the search found but the open did not may be one of this
      // run's that a failing read hides.
      FlagFound held = ReadFlag(flag->text, &maker);
      bool ours = held == FlagFound::kOfThisProgram && maker == DosProcessId();
      if (ours ? !DosDelete(flag->text) : held == FlagFound::kUnreadable || held == FlagFound::kNone)
        settled = false;
    }
    ReplaceNameFromBytes(flag, folderLength, kFlagPattern);
    found = DosFindNext();
  }
  uint16_t error = DosLastError();
  return settled && (error == kDosNoMoreFiles || error == kDosFileNotFound || error == kDosPathNotFound);
}

// A flag left behind keeps its node's mail back until the next run, so a
// search or a delete that fails is tried again, as the restore tries again.
enum : unsigned { kMostReleaseRounds = 8 };

// Removes the flag `flag` names when it is this run's, trying again while
// it cannot tell (a failing read, or one that says it is gone, may hide
// it) or the delete fails.
static void ReleaseKeptFlag(const char* flag) {
  for (unsigned round = 1; round <= kMostReleaseRounds; ++round) {
    uint32_t maker = 0;
    FlagFound held = ReadFlag(flag, &maker);
    if (held == FlagFound::kOfThisProgram && maker == DosProcessId()) {
      if (DosDelete(flag)) return;
    } else if (held == FlagFound::kOther || held == FlagFound::kEmpty) {
      return;  // another process's now
    }
  }
}

void ReleaseBusyFlags(Bytes folder) {
  NameBuffer flag;
  if (!FillNameBuffer(&flag, folder)) return;
  for (unsigned i = 0; i < kept.count; ++i)
    if (ReplaceNameFromBytes(&flag, folder.length, Bytes{kept.bases[i], kept.lengths[i]}) &&
        ReplaceNameFromBytes(&flag, folder.length + kept.lengths[i], kFlagExtension))
      ReleaseKeptFlag(flag.text);
  bool more = kept.more;
  kept = KeptFlags{};
  if (!more || !ReplaceNameFromBytes(&flag, folder.length, kFlagPattern)) return;
  for (unsigned round = 1; round <= kMostReleaseRounds; ++round)
    if (ReleaseRound(&flag, folder.length)) return;
}
