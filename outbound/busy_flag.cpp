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

static DosFindData flagArea;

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

// The id that a flag of this program names; false for a flag it cannot
// read or that another program made.
static bool FlagOfThisProgram(const char* flag, uint32_t* id) {
  DosHandle handle;
  if (!DosOpen(flag, kDosOpenReadOnly, &handle)) return false;
  // One byte more than the longest text, to see a longer one.
  char bytes[sizeof(FlagText::bytes) + 1];
  uint16_t got = 0;
  bool read = DosRead(handle, bytes, sizeof bytes, &got);
  DosClose(handle);
  if (!read) return false;
  unsigned digits = 0;
  uint64_t value = 0;
  while (digits < got && digits < 10 && bytes[digits] >= '0' && bytes[digits] <= '9')
    value = value * 10 + static_cast<unsigned>(bytes[digits++] - '0');
  if (digits == 0 || value > 0xFFFFFFFFu || got != digits + kFlagWord.length) return false;
  for (unsigned i = 0; i < kFlagWord.length; ++i)
    if (bytes[digits + i] != kFlagWord.data[i]) return false;
  *id = static_cast<uint32_t>(value);
  return true;
}

// A new flag with this run's text. A flag whose text could not be written
// whole is removed again: a later run could not know it as a flag of this
// program, and it would keep the node's mail back for good.
static BusyFlag MakeFlag(const char* flag, const char* flowFile) {
  DosHandle handle;
  if (!DosCreateNew(flag, flowFile, &handle))
    return DosLastError() == kDosFileExists ? BusyFlag::kBusy : BusyFlag::kNotMade;
  FlagText text = FlagTextOf(DosProcessId());
  uint16_t written = 0;
  bool whole = DosWrite(handle, text.bytes, static_cast<uint16_t>(text.length), &written) &&
               written == text.length;
  bool closed = DosClose(handle);
  if (whole) return BusyFlag::kTaken;
  if (closed) DosDelete(flag);
  return BusyFlag::kNotMade;
}

// The flag's full name and its flow file's in two buffers; false when
// either does not fit.
static bool FormFlagName(Bytes folder, Bytes flowFile, NameBuffer* flag, NameBuffer* flow) {
  unsigned baseLength = 0;
  while (baseLength < flowFile.length && flowFile.data[baseLength] != '.') ++baseLength;
  return FillNameBuffer(flag, folder) &&
         ReplaceNameFromBytes(flag, folder.length, Bytes{flowFile.data, baseLength}) &&
         ReplaceNameFromBytes(flag, folder.length + baseLength, kFlagExtension) &&
         FillNameBuffer(flow, folder) && ReplaceNameFromBytes(flow, folder.length, flowFile);
}

BusyFlag TakeBusyFlag(Bytes folder, Bytes flowFile) {
  NameBuffer flag, flow;
  if (!IsStored(folder) || !IsStored(flowFile) || !FormFlagName(folder, flowFile, &flag, &flow))
    return BusyFlag::kNotMade;
  BusyFlag taken = MakeFlag(flag.text, flow.text);
  if (taken != BusyFlag::kBusy) return taken;
  uint32_t maker;
  if (!FlagOfThisProgram(flag.text, &maker)) return BusyFlag::kBusy;
  if (maker == DosProcessId()) return BusyFlag::kTaken;
  // A run of this program that is still going on keeps its flags; one that
  // is not left its flag when it was killed, and that flag would keep the
  // node's mail back until someone removed it.
  if (DosProcessRunning(maker) || !DosDelete(flag.text)) return BusyFlag::kBusy;
  return MakeFlag(flag.text, flow.text);
}

void ReleaseBusyFlags(Bytes folder) {
  NameBuffer flag;
  if (!IsStored(folder) || !FillNameBuffer(&flag, folder) ||
      !ReplaceNameFromBytes(&flag, folder.length, kFlagPattern))
    return;
  uint32_t self = DosProcessId();
  DosSetTransferArea(&flagArea);
  bool found = DosFindFirst(flag.text, kDosAnyFile);
  while (found) {
    uint32_t maker;
    if (ReplaceNameFrom(&flag, folder.length, flagArea.name) && FlagOfThisProgram(flag.text, &maker) &&
        maker == self)
      DosDelete(flag.text);
    found = DosFindNext();
  }
}
