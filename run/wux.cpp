// SPDX-License-Identifier: MIT
// wux: deletes every *.WUX file in an outbound directory that no flow file
// (*.CLO) names, and lists the ones that remain.
//
// The program keeps no list of names: it marks each named file by renaming it
// to its held name, deletes the *.WUX files left with one wildcard delete,
// and renames the held files back. The directory is the only data structure.
#include "../common/console.h"
#include "../common/string_space.h"
#include "../outbound/held_name.h"
#include "../outbound/outbound.h"
#include "../platform/dos.h"
#include "run.h"
#include "wux_product.h"

[[noreturn]] static void Finish() {
  // Every outcome, usage included, ends with status 0.
  DosTerminate(0);
}

// The argument text exactly as given, leading blanks and tabs removed; blanks
// inside and at the end stay, and no quoting means anything.
static Bytes CommandTail() {
  uint32_t length = DosCommandTail(FreeSpace(), FreeSpaceBytes());
  if (length > FreeSpaceBytes()) return Bytes{nullptr, length};
  return SkipLeadingBlanks(KeepFreeSpace(length));
}

// What the outbound holds before the run changes anything.
struct OutboundAtStart {
  // A *.WUX file: a folder of that name is no work.
  bool anyWux;
  // Entries under held names, left by an interrupted run: files or folders,
  // since either makes a hold onto that name fail. When there are none,
  // every held name the sweep could meet is one this run made, by renaming
  // that very *.WUX away, so the sweep need not look for each file's held
  // name.
  bool heldNames;
};

// One search of *.WU?, folders included, tells both, so the folder is read
// once for them: it goes on until both have turned up, or to the end. A
// search that fails midway, or a name the string space cannot hold, cannot
// show that no held name is there.
static OutboundAtStart LookAtOutbound(Bytes outboundPath) {
  OutboundAtStart seen = {false, false};
  SpaceMark mark = MarkSpace();
  Found entry = DirFindWithFolders(Concat(outboundPath, kWuxOrHeldPattern));
  while (!IsEmpty(entry.name) && !(seen.anyWux && seen.heldNames)) {
    // The pattern leaves the extension WU and one byte more, or WU alone:
    // the last byte tells a *.WUX name from a held name.
    char last = LastByte(entry.name);
    bool unknown = !IsStored(entry.name);
    if (!entry.isFolder && (last == kRestoredLastByte || unknown)) seen.anyWux = true;
    if (last == kHeldLastByte || unknown) seen.heldNames = true;
    ReleaseSpace(mark);
    entry = DirFindNext();
  }
  if (entry.failed) seen.heldNames = true;
  ReleaseSpace(mark);
  return seen;
}

[[noreturn]] void WuxMain() {
  PrintLine(Text(""));
  PrintLine(Text(WUX_BANNER));
  PrintLine(Text(""));

  Bytes outboundPath = UpperCase(CommandTail());
  if (IsEmpty(outboundPath)) {
    PrintLine(Text("USE: WUX outboundpath"));
    Finish();
  }
  // `C:` becomes `C:\`, the root of drive C, not its current directory.
  if (LastByte(outboundPath) != '\\') outboundPath = Concat(outboundPath, Text("\\"));

  // One run per outbound at a time, from its first look at the files to its
  // report.
  LockOutbound(outboundPath);

  // Checked first, so flow files alone never lead to any work.
  OutboundAtStart atStart = LookAtOutbound(outboundPath);
  if (!atStart.anyWux) {
    PrintLine(Text("Nothing to process"));
    Finish();
  }

  // The names formed from here to the sweep are given back before it: an
  // outbound path of some KiB would leave it no room for its own.
  SpaceMark space = MarkSpace();
  // The run judges only the files that are there when it begins to read
  // flow files; one that comes later is left for the next run.
  // Only *.WUX files are judged: the run's own busy flags come later.
  FixDeletableFiles(Concat(outboundPath, kWuxFilePattern));
  // Watched from right before the search, so that a flow file that comes
  // after it shows while everything is killed.
  WatchFiles(Concat(outboundPath, kFlowFilePattern));
  ReleaseSpace(space);
  // With stamps: a search for flow files shows every name that could be
  // one, also one it cannot open.
  Found firstFlowFile = DirFindStamped(Concat(outboundPath, kFlowFilePattern));
  // A search for flow files that failed does not show that there are none;
  // killing everything then could delete named files.
  if (firstFlowFile.failed) Finish();
  if (IsEmpty(firstFlowFile.name)) {
    PrintText(Text("Killing "));
    PrintText(outboundPath);
    PrintLine(kWuxFilePattern);
    ReleaseSpace(space);
    KillWithoutFlowFiles(outboundPath);
    Finish();
  }

  // From the first flag on, an interrupt would leave flags and then held
  // files behind; until the report, it would cost the list of what is left.
  DosHoldInterrupts(true);
  Protection protection;
  bool nodesFree = TakeBusyFlags(outboundPath, firstFlowFile);
  ReleaseSpace(space);
  if (nodesFree) {
    // The flags' search went over the flow files: the protect pass starts
    // its own, with stamps, so that flow files that change during the run
    // can be told.
    protection = ProtectUntilSettled(
        outboundPath, DirFindStamped(Concat(outboundPath, kFlowFilePattern)), atStart.heldNames);
    ReleaseSpace(space);
  } else {
    // A node stayed busy: its flow file may be halfway written and its files
    // in a session. Nothing is deleted; held names from an earlier run are
    // still put back.
    protection.everyNamedFileSafe = false;
    protection.protectedAny = atStart.heldNames;
  }
  SweepRestoreReport(outboundPath, protection);
  Finish();
}
