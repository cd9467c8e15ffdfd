// SPDX-License-Identifier: MIT
// The digest of a set of flow files, by which the run sees that they changed
// while it read them.
#ifndef WUX_RUN_FLOW_DIGEST_H
#define WUX_RUN_FLOW_DIGEST_H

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
bool SameDigest(FlowDigest a, FlowDigest b);

#endif
