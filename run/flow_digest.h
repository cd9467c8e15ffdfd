// SPDX-License-Identifier: MIT
// The digest of a set of flow files, by which the run sees that they changed
// while it read them.
#ifndef WUX_RUN_FLOW_DIGEST_H
#define WUX_RUN_FLOW_DIGEST_H

#include <stdint.h>

#include "../common/bytes.h"
#include "../outbound/outbound.h"

// What a search told of a set of flow files, their names and stamps, and
// what their bytes were, mixed so that the order in which the search gave
// them does not count. Stamps alone miss a file written again in place
// within one stamp, or through a shared mapping, which moves none.
struct FlowDigest {
  uint32_t count;
  uint32_t sum;  // of each file's name and stamp
  uint32_t squares;
  uint32_t contentSum;  // of each file's name, stamp and bytes
  uint32_t contentSquares;
};

FlowDigest EmptyDigest();
// `content` is the hash of the file's bytes (FnvBytes from kFnvStart), or
// anything where only stamps are compared.
void AddToDigest(FlowDigest* digest, Bytes flowFile, const FileStamp& stamp, uint32_t content);
bool SameStamps(const FlowDigest& a, const FlowDigest& b);
bool SameDigest(const FlowDigest& a, const FlowDigest& b);

#endif
