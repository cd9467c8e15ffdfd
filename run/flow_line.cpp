// SPDX-License-Identifier: MIT
#include "flow_line.h"

FlowLineMention ReadMention(Bytes line) {
  FlowLineMention mention{false, false, Bytes{"", 0}};
  // Byte-exact: a lower-case ".wux" names nothing. Only the first mention on
  // a line counts.
  unsigned mark = FindBytes(line, Text(".WUX"));
  if (mark == 0) return mention;
  mention.mentionsWux = true;

  // The base is the eight bytes right in front of the mark, never fewer:
  // whatever stands before them (a directory, a drive, a marker such as `^`)
  // is ignored, and a mark too close to the start gives an empty base, which
  // names no file that can exist.
  if (mark > kBaseBytes) mention.base = Middle(line, mark - kBaseBytes, kBaseBytes);

  // A base with a separator or a drive in it could reach outside the
  // outbound; only a plain base names a file, always in the outbound.
  mention.namesFile = !ContainsAnyOf(mention.base, Text("\\/:"));
  return mention;
}
