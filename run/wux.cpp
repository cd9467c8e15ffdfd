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

// What the command line gives.
enum class Argument : unsigned char { kNone, kOutbound, kTooLong };

// The outbound path: the argument text exactly as given, leading blanks and
// tabs removed (blanks inside and at the end stay, and no quoting means
// anything), upper-cased, ending in a backslash; it stays in the string
// space for the whole run. Checked once, here: a tail the string space
// cannot hold whole, its backslash included, is far longer than any name
// the platform takes, so nothing could be found in it.
static Argument ReadOutboundPath(Bytes* outboundPath) {
  char* tail = FreeSpace();
  const unsigned room = FreeSpaceBytes();
  uint32_t length = DosCommandTail(tail, room);
  if (length > room) return Argument::kTooLong;
  Bytes path = SkipLeadingBlanks(Bytes{tail, static_cast<unsigned>(length)});
  if (IsEmpty(path)) return Argument::kNone;
  char* start = tail + (length - path.length);
  UpperCaseInPlace(start, path.length);
  // `C:` becomes `C:\`, the root of drive C, not its current directory.
  if (LastByte(path) != '\\') {
    if (length == room) return Argument::kTooLong;
    start[path.length++] = '\\';
  }
  KeepFreeSpace(static_cast<unsigned>(start - tail) + path.length);
  *outboundPath = path;
  return Argument::kOutbound;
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
// search that fails midway cannot show that no held name is there.
static OutboundAtStart LookAtOutbound(Bytes outboundPath) {
  OutboundAtStart seen = {false, false};
  Found entry = DirFindWithFolders(outboundPath, kWuxOrHeldPattern);
  while (!IsEmpty(entry.name) && !(seen.anyWux && seen.heldNames)) {
    // The pattern leaves the extension WU and one byte more, or WU alone:
    // the last byte tells a *.WUX name from a held name.
    char last = LastByte(entry.name);
    if (!entry.isFolder && last == kRestoredLastByte) seen.anyWux = true;
    if (last == kHeldLastByte) seen.heldNames = true;
    entry = DirFindNext();
  }
  if (entry.failed) seen.heldNames = true;
  return seen;
}

[[noreturn]] void WuxMain() {
  PrintLine(Text(""));
  PrintLine(Text(WUX_BANNER));
  PrintLine(Text(""));

  Bytes outboundPath;
  Argument argument = ReadOutboundPath(&outboundPath);
  if (argument == Argument::kNone) {
    PrintLine(Text("USE: WUX outboundpath"));
    Finish();
  }
  if (argument == Argument::kTooLong) {
    PrintLine(Text("Nothing to process"));
    Finish();
  }

  // One run per outbound at a time, from its first look at the files to its
  // report.
  LockOutbound(outboundPath);

  // Checked first, so flow files alone never lead to any work.
  OutboundAtStart atStart = LookAtOutbound(outboundPath);
  if (!atStart.anyWux) {
    PrintLine(Text("Nothing to process"));
    Finish();
  }

  // The run judges only the files that are there when it begins to read
  // flow files; one that comes later is left for the next run.
  // Only *.WUX files are judged: the run's own busy flags come later.
  FixDeletableFiles(outboundPath, kWuxFilePattern);
  // Watched from right before the search, so that a flow file that comes
  // after it shows while everything is killed.
  WatchFiles(outboundPath, kFlowFilePattern);
  // With stamps: a search for flow files shows every name that could be
  // one, also one it cannot open.
  Found firstFlowFile = DirFindStamped(outboundPath, kFlowFilePattern);
  // A search for flow files that failed does not show that there are none;
  // killing everything then could delete named files.
  if (firstFlowFile.failed) Finish();
  if (IsEmpty(firstFlowFile.name)) {
    PrintText(Text("Killing "));
    PrintText(outboundPath);
    PrintLine(kWuxFilePattern);
    KillWithoutFlowFiles(outboundPath);
    Finish();
  }

  // From the first flag on, an interrupt would leave flags and then held
  // files behind; until the report, it would cost the list of what is left.
  DosHoldInterrupts(true);
  Protection protection;
  protection.heldNamesMayStand = atStart.heldNames;
  if (TakeBusyFlags(outboundPath, firstFlowFile)) {
    // The flags' search went over the flow files: the protect pass starts
    // its own, with stamps, so that flow files that change during the run
    // can be told. The sweep makes sure, right before its first delete,
    // that they are still the ones it read.
    ProtectNamedFiles(outboundPath, DirFindStamped(outboundPath, kFlowFilePattern), &protection);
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
