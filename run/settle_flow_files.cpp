// SPDX-License-Identifier: MIT
// Protecting until the flow files settle: the re-check before the sweep and
// the looks during it. The flow files must be the ones the protect pass read,
// or it reads them again; when they keep changing, the run cannot know what
// they name and deletes nothing more.
#include "../common/string_space.h"
#include "../outbound/held_name.h"
#include "../platform/dos.h"
#include "run.h"

// The protect pass runs at most this many times in one run.
enum : unsigned { kMostProtectPasses = 3 };

// Digests a fresh *.CLO search. False when the search failed, so that it is
// not known which flow files there are.
static bool DigestFlowFiles(Bytes outboundPath, FlowDigest* digest) {
  *digest = EmptyDigest();
  SpaceMark space = MarkSpace();
  Found flowFile = DirFindStamped(Concat(outboundPath, kFlowFilePattern));
  while (!IsEmpty(flowFile.name)) {
    AddToDigest(digest, flowFile.name, flowFile.stamp);
    ReleaseSpace(space);
    flowFile = DirFindNext();
  }
  ReleaseSpace(space);
  return !flowFile.failed;
}

// Watched from right before the search that the digest comes from, so that
// any change after that search shows.
static void WatchFlowFiles(Bytes outboundPath) {
  SpaceMark space = MarkSpace();
  WatchFiles(Concat(outboundPath, kFlowFilePattern));
  ReleaseSpace(space);
}

// Searches the flow files and reads them again while they are not the ones
// the protect pass last read, one pass made already; true when it read them
// again.
static bool SettleFlowFiles(Bytes outboundPath, Protection* protection) {
  bool readAgain = false;
  for (unsigned pass = 1;; ++pass) {
    // With a named file in doubt or an interrupt pending nothing is deleted
    // anyway, so there is nothing to make sure of.
    if (!protection->everyNamedFileSafe || DosInterruptPending()) return readAgain;
    WatchFlowFiles(outboundPath);
    FlowDigest now;
    bool searched = DigestFlowFiles(outboundPath, &now);
    if (searched && SameDigest(now, protection->flowFilesRead)) return readAgain;
    // The flow files may name files that stand unheld: when in doubt,
    // nothing is deleted.
    if (!searched || pass >= kMostProtectPasses) {
      protection->everyNamedFileSafe = false;
      return readAgain;
    }
    // Every flow file again: the digest does not tell which one changed.
    SpaceMark space = MarkSpace();
    Found first = DirFindStamped(Concat(outboundPath, kFlowFilePattern));
    ProtectNamedFiles(outboundPath, first, protection);
    readAgain = true;
    ReleaseSpace(space);
  }
}

Protection ProtectUntilSettled(Bytes outboundPath, Found firstFlowFile, bool heldNamesBefore) {
  Protection protection;
  protection.heldNamesBefore = heldNamesBefore;
  ProtectNamedFiles(outboundPath, firstFlowFile, &protection);
  SettleFlowFiles(outboundPath, &protection);
  return protection;
}

bool FlowFilesStillAsRead(Bytes outboundPath, Protection* protection, bool* readAgain) {
  // The files were settled when the watch began: that counts as the first
  // pass, so a change during the sweep gets two more, as before it.
  *readAgain = WatchedFilesChanged() && SettleFlowFiles(outboundPath, protection);
  return protection->everyNamedFileSafe && !DosInterruptPending();
}
