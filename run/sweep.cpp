// SPDX-License-Identifier: MIT
// Sweep, restore and report: the end of a full run.
#include "../common/console.h"
#include "../common/string_space.h"
#include "../outbound/held_name.h"
#include "../outbound/outbound.h"
#include "../platform/dos.h"
#include "run.h"

static void RestoreHeldFiles(Bytes outboundPath) {
  // Every *.WU_ is restored, also one left by an earlier interrupted run. A
  // restore that would replace an existing *.WUX fails and leaves it held.
  // Every held file is in the outbound: its folder part is formed once.
  HeldNames names;
  StartHeldNames(&names, outboundPath);
  SpaceMark space = MarkSpace();
  Bytes held = DirFind(Concat(outboundPath, Text("*.WU_")));
  while (!IsEmpty(held)) {
    RestoreHeldFile(&names, held);
    ReleaseSpace(space);
    held = DirFindNext();
  }
  ReleaseSpace(space);
}

static void ReportRemainingFiles(Bytes outboundPath) {
  SpaceMark space = MarkSpace();
  Bytes name = DirFind(Concat(outboundPath, Text("*.WUX")));
  while (!IsEmpty(name)) {
    PrintText(Concat(outboundPath, name));
    PrintLine(Text(" still in outbound"));
    ReleaseSpace(space);
    name = DirFindNext();
  }
  ReleaseSpace(space);
}

void SweepRestoreReport(Bytes outboundPath, Protection protection) {
  // No flow file may be open while files are deleted.
  CloseAll();

  // When a named file may not have been held, any *.WUX file may be one a
  // flow file names: nothing is deleted.
  // After an interrupt nothing more is deleted; the sweep does not begin.
  if (protection.everyNamedFileSafe && !DosInterruptPending()) {
    // A *.WUX whose held name exists could not be held when a flow file
    // named it (an interrupted run left the held name behind), so it is
    // spared; otherwise the sweep would delete the named file and the
    // restore would bring the stale one back in its place. Without held
    // names from before the run, no *.WUX has one.
    SpaceMark space = MarkSpace();
    Bytes pattern = Concat(outboundPath, Text("*.WUX"));
    if (protection.heldNamesBefore)
      KillUnheldFiles(pattern);
    else
      KillFiles(pattern);
    ReleaseSpace(space);
  }

  if (protection.protectedAny) RestoreHeldFiles(outboundPath);
  ReportRemainingFiles(outboundPath);
  // An interrupt that came meanwhile takes effect only now, so that it
  // never costs the report.
  DosHoldInterrupts(false);
}
