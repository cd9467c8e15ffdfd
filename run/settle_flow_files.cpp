// SPDX-License-Identifier: MIT
// Protecting until the flow files settle: the looks of the sweep, the first
// of them the re-check right before its first delete. The flow files must be
// the ones the protect pass read, or it reads them again; when they keep
// changing, the run cannot know what they name and deletes nothing more.
#include "../common/fnv_hash.h"
#include "../outbound/held_name.h"
#include "../platform/dos.h"
#include "run.h"

// The protect pass runs at most this many times for one look, the pass
// before it included.
enum : unsigned { kMostProtectPasses = 3 };

enum : unsigned { kFlowChannel = 1 };

// Digests a fresh *.CLO search and, with `readBytes`, the bytes of every
// flow file it finds. False when the search failed, so that it is not known
// which flow files there are; `*readWhole` is false when a flow file could
// not be read to its end (gone since the search, perhaps rewritten by
// delete and create).
static bool DigestFlowFiles(Bytes outboundPath, bool readBytes, FlowDigest* digest, bool* readWhole) {
  *digest = EmptyDigest();
  *readWhole = true;
  Found flowFile = DirFindStamped(outboundPath, kFlowFilePattern);
  while (!IsEmpty(flowFile.name)) {
    uint32_t content = kFnvStart;
    if (readBytes) {
      OpenInput(kFlowChannel, outboundPath, flowFile.name);
      ReadToEnd(kFlowChannel);
      if (InputInDoubt(kFlowChannel)) *readWhole = false;
      content = ConsumedBytesHash(kFlowChannel);
      CloseChannel(kFlowChannel);
    }
    AddToDigest(digest, flowFile.name, flowFile.stamp, content);
    flowFile = DirFindNext();
  }
  return !flowFile.failed;
}

// Searches the flow files and reads them again while they are not the ones
// the protect pass last read, one pass made already. Their bytes are
// compared too, but for a later look during the sweep (`bytesAtFirst`
// false), which compares their stamps only until it reads them again.
static void SettleFlowFiles(Bytes outboundPath, Protection* protection, bool bytesAtFirst) {
  for (unsigned pass = 1;; ++pass) {
    // With a named file in doubt or an interrupt pending nothing is deleted
    // anyway, so there is nothing to make sure of.
    if (!protection->everyNamedFileSafe || DosInterruptPending()) return;
    // Watched from right before the search that the digest comes from, so
    // that any change after that search shows.
    WatchFiles(outboundPath, kFlowFilePattern);
    bool readBytes = bytesAtFirst || pass > 1;
    FlowDigest now;
    bool readWhole;
    bool searched = DigestFlowFiles(outboundPath, readBytes, &now, &readWhole);
    const FlowDigest& read = protection->flowFilesRead;
    if (searched && readWhole && (readBytes ? SameDigest(now, read) : SameStamps(now, read))) return;
    // The flow files may name files that stand unheld: when in doubt,
    // nothing is deleted.
    if (!searched || pass >= kMostProtectPasses) {
      protection->everyNamedFileSafe = false;
      return;
    }
    // Every flow file again: the digest does not tell which one changed.
    ProtectNamedFiles(outboundPath, DirFindStamped(outboundPath, kFlowFilePattern), protection);
    // Some other process is at work in the outbound: a file named now may
    // have found its held name taken, and could not be held.
    protection->heldNamesMayStand = true;
  }
}

bool FlowFilesStillAsRead(Bytes outboundPath, Protection* protection, bool firstLook) {
  // A flow file written again in place right after it was read, within one
  // stamp or through a shared mapping, shows only by its bytes: the first
  // look reads them. A later one comes after a first that settled them,
  // with the watch begun then: that counts as the first pass, so a change
  // during the sweep gets two more, as before it.
  if (firstLook || WatchedFilesChanged()) SettleFlowFiles(outboundPath, protection, firstLook);
  return protection->everyNamedFileSafe && !DosInterruptPending();
}
