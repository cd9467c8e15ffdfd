// The two passes of a full run, in the order the driver calls them.
#ifndef WUX_RUN_RUN_H
#define WUX_RUN_RUN_H

#include "../common/bytes.h"

// Holds every *.WUX file that a flow file names, by renaming it to its held
// name. Starts from the first flow file of the *.CLO search that the driver
// opened and continues that search to its end. Returns whether any flow line
// mentioned ".WUX" at all.
bool ProtectNamedFiles(Bytes outboundPath, Bytes firstFlowFile);

// Deletes the unheld *.WUX files, renames the held ones back when
// `protectedAny`, and reports every *.WUX file that is left.
void SweepRestoreReport(Bytes outboundPath, bool protectedAny);

#endif
