// SPDX-License-Identifier: MIT
#include "flow_digest.h"

FlowDigest EmptyDigest() { return FlowDigest{0, 0, 0}; }

// FNV-1a over the bytes of one name and its stamp.
static uint32_t HashBytes(uint32_t hash, const void* bytes, unsigned count) {
  const uint8_t* byte = static_cast<const uint8_t*>(bytes);
  for (unsigned i = 0; i < count; ++i) hash = (hash ^ byte[i]) * 16777619u;
  return hash;
}

void AddToDigest(FlowDigest* digest, Bytes flowFile, FileStamp stamp) {
  // A name the string space could not hold still counts, by its length.
  uint32_t hash = 2166136261u ^ flowFile.length;
  if (IsStored(flowFile)) hash = HashBytes(hash, flowFile.data, flowFile.length);
  // The stamp's bytes as the platform keeps them: any change shows.
  hash = HashBytes(hash, &stamp, sizeof stamp);
  // A sum of the hashes and one of their squares: neither depends on the
  // order of the entries, and one changed entry changes both.
  digest->count += 1;
  digest->sum += hash;
  digest->squares += hash * hash;
}

bool SameDigest(FlowDigest a, FlowDigest b) {
  return a.count == b.count && a.sum == b.sum && a.squares == b.squares;
}
