// SPDX-License-Identifier: MIT
// Taking every node's busy flag before the first hold: a mailer in a session
// with a node opens and deletes the files its flow file names, and a file
// held under its held name is missing to it.
#include "../outbound/busy_flag.h"
#include "../outbound/held_name.h"
#include "../platform/dos.h"
#include "run.h"

// A session of a few hundred files takes seconds; a node busy for longer is
// one the run cannot wait for, and it deletes nothing then.
// The tries are counted too, since a clock that cannot be read stands still.
enum : uint32_t { kMillisecondsBetweenTries = 1000, kMostMillisecondsWaited = 5 * 60 * 1000 };
enum : unsigned { kMostPauses = kMostMillisecondsWaited / kMillisecondsBetweenTries };

// Takes the flag of every flow file of the *.CLO search that `flowFile`
// stands on, to the search's end; false at the first node that is busy.
static bool TakeEveryFlag(Bytes outboundPath, Found flowFile) {
  bool taken = true;
  while (taken && !IsEmpty(flowFile.name)) {
    // Creates and closes do not disturb the *.CLO search.
    taken = TakeBusyFlag(outboundPath, flowFile.name) != BusyFlag::kBusy;
    if (taken) flowFile = DirFindNext();
  }
  return taken;
}

bool TakeBusyFlags(Bytes outboundPath, Found firstFlowFile) {
  uint32_t started = DosMilliseconds();
  Found flowFile = firstFlowFile;
  bool taken;
  for (unsigned pauses = 0;; ++pauses) {
    taken = TakeEveryFlag(outboundPath, flowFile);
    if (taken) break;
    // The run holds no flag while it waits, so that it never keeps back a
    // mailer or tosser that waits for one of them in turn.
    ReleaseBusyFlags(outboundPath);
    if (DosInterruptPending() || pauses >= kMostPauses ||
        DosMilliseconds() - started >= kMostMillisecondsWaited)
      break;
    DosPause(kMillisecondsBetweenTries);
    flowFile = DirFind(outboundPath, kFlowFilePattern);
  }
  return taken;
}
