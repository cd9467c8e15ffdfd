// SPDX-License-Identifier: MIT
// The passes of a full run once flow files are found, and what they hand on:
// the protect pass, run again until the flow files settle, and the sweep,
// restore and report, which looks at the flow files again as it deletes.
#ifndef WUX_RUN_RUN_H
#define WUX_RUN_RUN_H

#include "../common/bytes.h"
#include "flow_digest.h"

// What the protect passes found, as it stands before the first of them:
// nothing held, nothing in doubt yet.
struct Protection {
  // Some flow line mentioned ".WUX": held files are to be restored.
  bool protectedAny = false;
  // Every file a flow line named is safe from the sweep. False when a flow
  // file, a line of it or a rename failed so that a named file may still
  // stand unheld: then nothing may be swept.
  bool everyNamedFileSafe = true;
  // A held name may stand that this run did not make by holding that very
  // file: one stood before the run (left by an interrupted run) or the
  // search that would tell failed, or the flow files were read again, and a
  // file they name now may have found its held name taken by another
  // process. The sweep then looks for each file's held name and spares a
  // file whose held name exists.
  bool heldNamesMayStand = true;
  // The flow files as the protect pass last read them: names, stamps and
  // bytes.
  FlowDigest flowFilesRead = EmptyDigest();
};

// Takes the busy flag of every node that has a flow file, from the first
// flow file of a *.CLO search on, before any flow file is read. While one
// stands, lets go of every flag taken, waits about a second and tries again,
// for at most five minutes in all. False when a node stayed busy that long,
// or an interrupt came: then the run may not read the flow files, and
// deletes nothing.
bool TakeBusyFlags(Bytes outboundPath, Found firstFlowFile);

// The protect pass: holds every *.WUX file that a flow file names, by
// renaming it to its held name, and adds what it meets to `protection`.
// Starts from the first flow file of a *.CLO search started with stamps and
// continues that search to its end; the digest of the flow files it read
// becomes `protection->flowFilesRead`. Each flow file's node flag is taken
// before it is read; a flow file whose node is busy is not read, and puts
// the named files in doubt. Stops early once an interrupt is pending, since nothing is
// deleted then.
void ProtectNamedFiles(Bytes outboundPath, Found firstFlowFile, Protection* protection);

// The look at the flow files between two deletes of the sweep. The first
// look, right before the first delete, makes sure that they are the ones
// the protect pass read: a fresh *.CLO search, and their bytes read once
// more. A later one searches them only when the watch says they may have
// changed, and compares their stamps (once read again, their bytes too).
// While they are not the ones last read, the protect pass holds what they
// name now, at most three times in all for each look, the pass before it
// included. False when the sweep must stop: a named file is in doubt (they
// kept changing, or the search failed), or an interrupt is pending. From
// the last search on, the flow files are watched.
bool FlowFilesStillAsRead(Bytes outboundPath, Protection* protection, bool firstLook);

// Deletes every *.WUX file of an outbound whose search showed no flow file,
// up to the first it cannot delete, looking for flow files as often as the
// sweep looks at them; once one shows, it deletes nothing more. The watch
// of the flow files must have begun before that search.
void KillWithoutFlowFiles(Bytes outboundPath);

// Deletes the unheld *.WUX files, renames the held ones back, lets go of the
// busy flags, reports every *.WUX file that is left, and then lets
// interrupts go.
void SweepRestoreReport(Bytes outboundPath, Protection protection);

#endif
