// SPDX-License-Identifier: MIT
// The digest of a set of flow files, by which the run sees that they changed
// while it read them (run/flow_check.cpp).
#ifndef WUX_RUN_FLOW_CHECK_H
#define WUX_RUN_FLOW_CHECK_H

#include <stdint.h>

#include "../common/bytes.h"
#include "../outbound/outbound.h"

// What a search told of a set of flow files: their names and stamps, mixed
// so that the order in which the search gave them does not count.
struct FlowDigest {
  uint32_t count;
  uint32_t sum;
  uint32_t squares;
};

FlowDigest EmptyDigest();
void AddToDigest(FlowDigest* digest, Bytes flowFile, FileStamp stamp);

#endif
