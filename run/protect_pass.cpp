// The protect pass: every *.WUX file that a flow file names is renamed to its
// held name, so that the sweep spares it.
#include "../common/string_space.h"
#include "../outbound/outbound.h"
#include "../platform/dos.h"
#include "run.h"

enum : unsigned { kFlowChannel = 1, kBaseBytes = 8 };

struct ProtectState {
  Protection protection;
  bool interruptsHeld;
};

// Holds the file that one flow line names, if any.
static void ProtectNamedFile(Bytes outboundPath, Bytes line, ProtectState* state) {
  // Byte-exact: a lower-case ".wux" names nothing. Only the first mention on
  // a line counts.
  unsigned mark = FindBytes(line, Text(".WUX"));
  if (mark == 0) return;
  // Set even when the rename fails or the base is not plain.
  state->protection.protectedAny = true;

  // The base is the eight bytes right in front of the mark, never fewer:
  // whatever stands before them (a directory, a drive, a marker such as `^`)
  // is ignored, and a mark too close to the start gives an empty base.
  Bytes base = mark > kBaseBytes ? Middle(line, mark - kBaseBytes, kBaseBytes) : Bytes{"", 0};

  // A base with a separator or a drive in it could reach outside the
  // outbound; only a plain base leads to a rename, always in the outbound.
  if (ContainsAnyOf(base, "\\/:")) return;

  if (!state->interruptsHeld) {
    // From here until the restore, an interrupt would leave held files.
    DosHoldInterrupts(true);
    state->interruptsHeld = true;
  }
  SpaceMark space = MarkSpace();
  Bytes namedFile = Concat(outboundPath, Concat(base, Text(".WUX")));
  Bytes heldName = Concat(outboundPath, Concat(base, Text(".WU_")));
  if (!HoldFile(namedFile, heldName)) state->protection.everyNamedFileSafe = false;
  ReleaseSpace(space);
}

Protection ProtectNamedFiles(Bytes outboundPath, Bytes firstFlowFile) {
  ProtectState state{{false, true}, false};
  SpaceMark space = MarkSpace();
  Bytes flowFile = firstFlowFile;
  while (!IsEmpty(flowFile)) {
    OpenInput(kFlowChannel, Concat(outboundPath, flowFile));
    while (!AtEnd(kFlowChannel)) {
      SpaceMark lineSpace = MarkSpace();
      ProtectNamedFile(outboundPath, ReadLine(kFlowChannel), &state);
      ReleaseSpace(lineSpace);
    }
    // A flow file read only in part may name files that were never held.
    if (InputFailed(kFlowChannel)) state.protection.everyNamedFileSafe = false;
    CloseChannel(kFlowChannel);
    ReleaseSpace(space);
    // Opens, reads, renames and closes do not disturb the *.CLO search.
    flowFile = DirFind(Bytes{"", 0});
  }
  // A search that broke off may have left flow files unread.
  if (DirFindFailed()) state.protection.everyNamedFileSafe = false;
  return state.protection;
}
