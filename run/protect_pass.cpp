// The protect pass: every *.WUX file that a flow file names is renamed to its
// held name, so that the sweep spares it.
#include "../common/string_space.h"
#include "../outbound/outbound.h"
#include "run.h"

enum : unsigned { kFlowChannel = 1, kBaseBytes = 8 };

// Holds the file that one flow line names, if any. Returns whether the line
// mentions ".WUX" at all.
static bool ProtectNamedFile(Bytes outboundPath, Bytes line) {
  // Byte-exact: a lower-case ".wux" names nothing. Only the first mention on
  // a line counts.
  unsigned mark = FindBytes(line, Text(".WUX"));
  if (mark == 0) return false;

  // The base is the eight bytes right in front of the mark, never fewer:
  // whatever stands before them (a directory, a drive, a marker such as `^`)
  // is ignored, and a mark too close to the start gives an empty base.
  Bytes base = mark > kBaseBytes ? Middle(line, mark - kBaseBytes, kBaseBytes) : Bytes{"", 0};

  // A base with a separator or a drive in it could reach outside the
  // outbound; only a plain base leads to a rename, always in the outbound.
  if (!ContainsAnyOf(base, "\\/:")) {
    SpaceMark space = MarkSpace();
    Bytes namedFile = Concat(base, Text(".WUX"));
    Bytes heldName = Concat(base, Text(".WU_"));
    RenameFile(Concat(outboundPath, namedFile), Concat(outboundPath, heldName));
    ReleaseSpace(space);
  }
  return true;
}

bool ProtectNamedFiles(Bytes outboundPath, Bytes firstFlowFile) {
  bool protectedAny = false;
  SpaceMark space = MarkSpace();
  Bytes flowFile = firstFlowFile;
  while (!IsEmpty(flowFile)) {
    OpenInput(kFlowChannel, Concat(outboundPath, flowFile));
    while (!AtEnd(kFlowChannel)) {
      SpaceMark lineSpace = MarkSpace();
      // Set even when the rename fails or the base is not plain.
      if (ProtectNamedFile(outboundPath, ReadLine(kFlowChannel))) protectedAny = true;
      ReleaseSpace(lineSpace);
    }
    CloseChannel(kFlowChannel);
    ReleaseSpace(space);
    // Opens, reads, renames and closes do not disturb the *.CLO search.
    flowFile = DirFind(Bytes{"", 0});
  }
  return protectedAny;
}
