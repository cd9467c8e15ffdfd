// SPDX-License-Identifier: MIT
#include "flow_digest.h"

#include "../common/fnv_hash.h"

FlowDigest EmptyDigest() { return FlowDigest{0, 0, 0, 0, 0}; }

void AddToDigest(FlowDigest* digest, Bytes flowFile, const FileStamp& stamp, uint32_t content) {
  uint32_t hash = FnvBytes(kFnvStart ^ flowFile.length, flowFile.data, flowFile.length);
  // The stamp's bytes as the platform keeps them: any change shows.
  hash = FnvBytes(hash, &stamp, sizeof stamp);
  uint32_t withContent = FnvBytes(hash, &content, sizeof content);
  // A sum of the hashes and one of their squares: neither depends on the
  // order of the entries, and one changed entry changes both.
  digest->count += 1;
  digest->sum += hash;
  digest->squares += hash * hash;
  digest->contentSum += withContent;
  digest->contentSquares += withContent * withContent;
}

bool SameStamps(const FlowDigest& a, const FlowDigest& b) {
  return a.count == b.count && a.sum == b.sum && a.squares == b.squares;
}

bool SameDigest(const FlowDigest& a, const FlowDigest& b) {
  return SameStamps(a, b) && a.contentSum == b.contentSum && a.contentSquares == b.contentSquares;
}
