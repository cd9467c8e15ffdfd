// SPDX-License-Identifier: MIT
// The protect pass: every *.WUX file that a flow file names is renamed to its
// held name, so that the sweep spares it.
#include "../common/fnv_hash.h"
#include "../common/string_space.h"
#include "../outbound/busy_flag.h"
#include "../outbound/held_name.h"
#include "../outbound/outbound.h"
#include "../platform/dos.h"
#include "flow_line.h"
#include "run.h"

enum : unsigned { kFlowChannel = 1 };

// Holds the file that one flow line names, if any. False once a hold failed
// for lack of room on the disk: the run deletes nothing then, and each
// further hold would only make one more file that the restore must bring
// back on a full disk.
static bool ProtectNamedFile(HeldNames* names, FlowLineMention mention, Protection* protection) {
  // Set even when the rename fails or the base is not plain.
  if (mention.mentionsWux) protection->protectedAny = true;
  if (!mention.namesFile) return true;
  if (HoldNamedFile(names, mention.base)) return true;
  protection->everyNamedFileSafe = false;
  return !names->diskFull;
}

void ProtectNamedFiles(Bytes outboundPath, Found firstFlowFile, Protection* protection) {
  FlowDigest* flowFilesRead = &protection->flowFilesRead;
  *flowFilesRead = EmptyDigest();
  // Every named file is in the outbound: its folder part is formed once.
  HeldNames names;
  StartHeldNames(&names, outboundPath);
  Found flowFile = firstFlowFile;
  // After an interrupt, or once the disk is full, nothing is deleted, so
  // what is left to read no longer matters.
  bool holding = true;
  while (!IsEmpty(flowFile.name) && !DosInterruptPending()) {
    // A flow file that came after the flags were taken gets its flag now;
    // one whose node is busy may be halfway written, and its files are in
    // a session.
    if (TakeBusyFlag(outboundPath, flowFile.name) == BusyFlag::kBusy) {
      AddToDigest(flowFilesRead, flowFile.name, flowFile.stamp, kFnvStart);
      protection->everyNamedFileSafe = false;
      flowFile = DirFindNext();
      continue;
    }
    OpenInput(kFlowChannel, outboundPath, flowFile.name);
    while (holding && !AtEnd(kFlowChannel) && !DosInterruptPending()) {
      SpaceMark lineSpace = MarkSpace();
      FlowLineMention mention = ReadMention(ReadLine(kFlowChannel));
      // A line may take all of the free space: the names are formed in
      // buffers of their own, so the line can stay until its file is held.
      holding = ProtectNamedFile(&names, mention, protection);
      ReleaseSpace(lineSpace);
    }
    // A flow file read only in part, or with a line cut to the string space,
    // may name files that were never held.
    if (InputInDoubt(kFlowChannel)) protection->everyNamedFileSafe = false;
    // The bytes as the lines were cut from them: the re-check before the
    // sweep reads them again.
    AddToDigest(flowFilesRead, flowFile.name, flowFile.stamp, ConsumedBytesHash(kFlowChannel));
    CloseChannel(kFlowChannel);
    if (!holding) break;
    // Opens, reads, renames and closes do not disturb the *.CLO search.
    flowFile = DirFindNext();
  }
  // A search that broke off may have left flow files unread.
  if (flowFile.failed) protection->everyNamedFileSafe = false;
}
