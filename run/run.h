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
  // Some held name was there before the run held any file (left by an
  // interrupted run), or the search that would tell failed. True until the
  // first look at the outbound shows otherwise: the sweep then looks for
  // each file's held name.
  bool heldNamesBefore = true;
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

// Holds every *.WUX file that a flow file names, by renaming it to its held
// name, and adds what it meets to `protection`. Starts from the first flow
// file of a *.CLO search started with stamps and continues that search to
// its end; the digest of the flow files it read becomes
// `protection->flowFilesRead`. Each flow file's node flag is taken before
// it is read; a flow file whose node is busy is not read, and puts the named
// files in doubt. Stops early once an interrupt is pending, since nothing is
// deleted then.
void ProtectNamedFiles(Bytes outboundPath, Found firstFlowFile, Protection* protection);

// The protect pass, run again while the flow files are no longer the ones
// it read (a fresh *.CLO search tells, and their bytes read once more), at
// most three times in all. When they still differ, or the search that would
// tell fails, the named files are in doubt. From its last search on, the
// flow files are watched.
// `heldNamesBefore` is what the first look at the outbound saw (see
// Protection).
Protection ProtectUntilSettled(Bytes outboundPath, Found firstFlowFile, bool heldNamesBefore);

// The look at the flow files between two deletes of the sweep: when the
// watch says they may have changed, they are searched again, and while they
// are no longer the ones last read (by their stamps; once read again, by
// their bytes too), the protect pass holds what they name now, at most three
// times in all as before the sweep. False when the
// sweep must stop: a named file is in doubt (they kept changing, or the
// search failed), or an interrupt is pending. `*readAgain` tells whether the
// protect pass ran.
bool FlowFilesStillAsRead(Bytes outboundPath, Protection* protection, bool* readAgain);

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
