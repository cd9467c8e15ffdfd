// SPDX-License-Identifier: MIT
// What one flow line names: the rule that decides which files are kept.
#ifndef WUX_RUN_FLOW_LINE_H
#define WUX_RUN_FLOW_LINE_H

#include "../common/bytes.h"

// The bytes in front of ".WUX" that name a file.
enum : unsigned { kBaseBytes = 8 };

struct FlowLineMention {
  // The line holds ".WUX" (upper case, byte-exact).
  bool mentionsWux;
  // The eight bytes in front of the first ".WUX" form a plain base: a name
  // in the outbound. `base` is a view into the line.
  bool namesFile;
  Bytes base;
};

FlowLineMention ReadMention(Bytes line);

#endif
