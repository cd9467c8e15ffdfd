// SPDX-License-Identifier: MIT
// Sweep, restore and report: the end of a full run.
#include "../common/console.h"
#include "../outbound/busy_flag.h"
#include "../outbound/held_name.h"
#include "../outbound/outbound.h"
#include "../platform/dos.h"
#include "run.h"

// The restore goes over the held files again while some failed for a
// reason that may pass, at most this many times in all.
enum : unsigned { kMostRestoreRounds = 8 };
// The wait before each round after one that failed: room on a full disk,
// a folder read that failed, come back when some other process has moved
// on, not within the same millisecond.
enum : uint32_t { kMillisecondsBetweenRestoreRounds = 100 };

// One search of *.WU_, restoring each held file it finds. True when nothing
// is left to try again: the search went to its end and every file it found
// is back, or stays held since its *.WUX name is taken.
static bool RestoreRound(Bytes outboundPath, HeldNames* names) {
  bool settled = true;
  Found held = DirFind(outboundPath, kHeldFilePattern);
  while (!IsEmpty(held.name)) {
    if (!RestoreHeldFile(names, held.name)) settled = false;
    held = DirFindNext();
  }
  // A search that broke off may have left held files unseen.
  return settled && !held.failed;
}

static void RestoreHeldFiles(Bytes outboundPath) {
  // Every *.WU_ is restored, also one left by an earlier interrupted run. A
  // restore that would replace an existing *.WUX fails and leaves it held.
  // Any other failure (a failing read of the folder, memory short, a full
  // disk where a rename needs room in the folder for the new name) may be
  // gone at the next try, or the restores of the others may have made the
  // room: a held file left behind is missing to the mailer until a later
  // run, so the restore tries again.
  // Every held file is in the outbound: its folder part is formed once.
  HeldNames names;
  StartHeldNames(&names, outboundPath);
  for (unsigned round = 1; round <= kMostRestoreRounds; ++round) {
    if (round > 1) DosPause(kMillisecondsBetweenRestoreRounds);
    if (RestoreRound(outboundPath, &names)) return;
  }
}

static void ReportRemainingFiles(Bytes outboundPath) {
  // Each line's full name goes out in one write: the folder part is put in
  // once, each found name behind it. A folder the search could take has
  // room for any found name behind it here; a longer one finds nothing.
  char fullName[kDosNameCapacity + sizeof(DosFindData::name)];
  Found remaining = DirFind(outboundPath, kWuxFilePattern);
  if (!IsEmpty(remaining.name)) CopyBytes(fullName, outboundPath.data, outboundPath.length);
  while (!IsEmpty(remaining.name)) {
    CopyBytes(fullName + outboundPath.length, remaining.name.data, remaining.name.length);
    PrintText(Bytes{fullName, outboundPath.length + remaining.name.length});
    PrintLine(Text(" still in outbound"));
    remaining = DirFindNext();
  }
}

// A flow line written during the sweep is seen at the next look at the flow
// files, and every delete until then could be of the file it names: the
// looks come at least this often, by deletes and by time. The time leaves
// room for the delete that follows a look.
enum : unsigned { kMostDeletesUnseen = 64 };
enum : uint32_t { kMostMillisecondsUnseen = 8 };

// Where a walk over the *.WUX files stands between two looks.
struct LookPace {
  unsigned deletesUnseen;
  uint32_t lookedAt;
};

// The first look comes right before the first delete: the walk's search may
// have taken long in a large folder since the last look.
static LookPace FirstLookBeforeFirstDelete() { return LookPace{kMostDeletesUnseen, DosMilliseconds()}; }

static bool LookDue(const LookPace& pace) {
  return pace.deletesUnseen >= kMostDeletesUnseen ||
         DosMilliseconds() - pace.lookedAt >= kMostMillisecondsUnseen;
}

static void Looked(LookPace* pace) { *pace = LookPace{0, DosMilliseconds()}; }

// Deletes the *.WUX files that are not held, looking at the flow files again
// between the deletes; stops where they name files it cannot be sure of.
static void SweepUnheldFiles(Bytes outboundPath, Protection* protection) {
  // A *.WUX whose held name exists could not be held when a flow file
  // named it (an interrupted run, or some other process, took the held
  // name), so it is spared; otherwise the sweep would delete the named file
  // and the restore would bring the other one back in its place.
  KillWalk walk;
  bool going = StartKill(&walk, outboundPath, kWuxFilePattern, protection->heldNamesMayStand);
  LookPace pace = FirstLookBeforeFirstDelete();
  bool firstLook = true;
  while (going) {
    if (LookDue(pace)) {
      if (!FlowFilesStillAsRead(outboundPath, protection, firstLook)) return;
      // No flow file may be open while files are deleted: a close that
      // failed in the protect passes left its channel in use.
      if (firstLook) CloseAll();
      firstLook = false;
      walk.spareHeld = protection->heldNamesMayStand;
      // The look may have searched and held files: the walk's own search
      // goes on from where it stood.
      ResumeKill(&walk);
      Looked(&pace);
    }
    bool deleted;
    going = KillNextMatch(&walk, &deleted);
    if (deleted) ++pace.deletesUnseen;
  }
}

// A flow file may have come since the search that found none: a mailer
// queued mail meanwhile, and any *.WUX may be named now.
static bool FlowFileCame(Bytes outboundPath) {
  if (!WatchedFilesChanged()) return false;
  // Watched again before the search, so that the next look hears of what
  // comes after it.
  WatchFiles(outboundPath, kFlowFilePattern);
  Found flowFile = DirFind(outboundPath, kFlowFilePattern);
  return flowFile.failed || !IsEmpty(flowFile.name);
}

void KillWithoutFlowFiles(Bytes outboundPath) {
  KillWalk walk;
  bool going = StartKill(&walk, outboundPath, kWuxFilePattern, false);
  LookPace pace = FirstLookBeforeFirstDelete();
  while (going) {
    if (LookDue(pace)) {
      if (FlowFileCame(outboundPath)) break;
      ResumeKill(&walk);
      Looked(&pace);
    }
    bool deleted;
    going = KillNextMatch(&walk, &deleted);
    if (deleted) ++pace.deletesUnseen;
  }
  EndWatch();
}

void SweepRestoreReport(Bytes outboundPath, Protection protection) {
  // When a named file may not have been held, any *.WUX file may be one a
  // flow file names: nothing is deleted.
  // After an interrupt nothing more is deleted; the sweep does not begin.
  // Its first look finds the channels as the protect pass left them: one
  // still in use puts the flow files in doubt.
  if (protection.everyNamedFileSafe && !DosInterruptPending())
    SweepUnheldFiles(outboundPath, &protection);
  CloseAll();
  // The watch ends with the deleting: it would only queue up word of each
  // rename the restore makes.
  EndWatch();

  if (protection.protectedAny) RestoreHeldFiles(outboundPath);
  // Nothing is held any more: the nodes are free for the mailer again.
  ReleaseBusyFlags(outboundPath);
  ReportRemainingFiles(outboundPath);
  // An interrupt that came meanwhile takes effect only now, so that it
  // never costs the report.
  DosHoldInterrupts(false);
}
