// The two passes of a full run, in the order the driver calls them.
#ifndef WUX_RUN_RUN_H
#define WUX_RUN_RUN_H

#include "../common/bytes.h"

struct Protection {
  // Some flow line mentioned ".WUX": held files are to be restored.
  bool protectedAny;
  // Every file a flow line named is safe from the sweep. False when a flow
  // file, a line of it or a rename failed so that a named file may still
  // stand unheld: then nothing may be swept.
  bool everyNamedFileSafe;
};

// Holds every *.WUX file that a flow file names, by renaming it to its held
// name. Starts from the first flow file of the *.CLO search that the driver
// opened and continues that search to its end. From the first rename on,
// interrupts are held back until the restore is done.
Protection ProtectNamedFiles(Bytes outboundPath, Bytes firstFlowFile);

// Deletes the unheld *.WUX files, renames the held ones back, lets
// interrupts go, and reports every *.WUX file that is left.
void SweepRestoreReport(Bytes outboundPath, Protection protection);

#endif
