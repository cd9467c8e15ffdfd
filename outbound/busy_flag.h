// SPDX-License-Identifier: MIT
// The outbound's busy flags: a mailer marks a node busy for the length of a
// session with a file named after the node's flow file, extension BSY
// (`13B70002.CLO` has the flag `13B70002.BSY`), and neither calls nor
// answers a node whose flag stands; a tosser takes the same flag before it
// changes the node's flow files. A run takes the flag too, before it reads
// a node's flow file and holds the files it names, so that it never breaks
// a session nor reads a flow file halfway written.
#ifndef WUX_OUTBOUND_BUSY_FLAG_H
#define WUX_OUTBOUND_BUSY_FLAG_H

#include "../common/bytes.h"

enum class BusyFlag : unsigned char {
  // The run holds the node's flag: it made it now, or earlier in the run.
  kTaken,
  // Another process's flag stands: the node is busy.
  kBusy,
  // The flag could not be made for another reason (a folder the run cannot
  // write, a full disk): the run goes on as without flags.
  kNotMade,
};

// Takes the busy flag of the node whose flow file `flowFile` (a found name)
// is in `folder` (ending in a backslash). A flag of an earlier run that was
// killed (its text names a run of this program that is no longer running)
// is stale: it is removed and the flag taken anew.
BusyFlag TakeBusyFlag(Bytes folder, Bytes flowFile);

// Removes every busy flag in `folder` that this run made, and no other.
void ReleaseBusyFlags(Bytes folder);

#endif
