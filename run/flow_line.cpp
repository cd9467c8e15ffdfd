// SPDX-License-Identifier: MIT
#include "flow_line.h"

#include "../outbound/held_name.h"

// A separator or a drive in the base could reach outside the outbound.
static bool ReachesOutside(Bytes base) {
  for (unsigned i = 0; i < base.length; ++i) {
    char c = base.data[i];
    if (c == '\\' || c == '/' || c == ':') return true;
  }
  return false;
}

FlowLineMention ReadMention(Bytes line) {
  FlowLineMention mention{false, false, Bytes{"", 0}};
  // Byte-exact: a lower-case ".wux" names nothing. Only the first mention on
  // a line counts.
  unsigned mark = FindBytes(line, kWuxExtension);
  if (mark == 0) return mention;
  mention.mentionsWux = true;

  // The base is the eight bytes right in front of the mark, never fewer:
  // whatever stands before them (a directory, a drive, a marker such as `^`)
  // is ignored, and a mark too close to the start gives an empty base, which
  // names no file that can exist.
  if (mark > kBaseBytes) mention.base = Middle(line, mark - kBaseBytes, kBaseBytes);

  // A base with a separator or a drive in it could reach outside the
  // outbound; only a plain base names a file, always in the outbound.
  mention.namesFile = !ReachesOutside(mention.base);
  return mention;
}
