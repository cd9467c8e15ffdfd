// The re-check before the sweep: the flow files must be the ones the protect
// pass read, or it reads them again; when they keep changing, the run cannot
// know what they name and deletes nothing.
#include "flow_check.h"

#include "../common/string_space.h"
#include "../platform/dos.h"
#include "run.h"

// The protect pass runs at most this many times in one run.
enum : unsigned { kMostProtectPasses = 3 };

FlowDigest EmptyDigest() { return FlowDigest{0, 0, 0}; }

// FNV-1a over the bytes of one name and its stamp.
static uint32_t HashBytes(uint32_t hash, const char* bytes, unsigned count) {
  for (unsigned i = 0; i < count; ++i) hash = (hash ^ static_cast<uint8_t>(bytes[i])) * 16777619u;
  return hash;
}

static uint32_t HashEntry(uint32_t seed, Bytes flowFile, FileStamp stamp) {
  char stampBytes[8] = {
      static_cast<char>(stamp.size), static_cast<char>(stamp.size >> 8),
      static_cast<char>(stamp.size >> 16), static_cast<char>(stamp.size >> 24),
      static_cast<char>(stamp.date), static_cast<char>(stamp.date >> 8),
      static_cast<char>(stamp.time), static_cast<char>(stamp.time >> 8),
  };
  // A name the string space could not hold still counts, by its length.
  uint32_t hash = seed ^ flowFile.length;
  if (IsStored(flowFile)) hash = HashBytes(hash, flowFile.data, flowFile.length);
  return HashBytes(hash, stampBytes, sizeof stampBytes);
}

void AddToDigest(FlowDigest* digest, Bytes flowFile, FileStamp stamp) {
  // A sum and an exclusive or of two differently seeded hashes: neither
  // depends on the order of the entries.
  digest->count += 1;
  digest->sum += HashEntry(2166136261u, flowFile, stamp);
  digest->mix ^= HashEntry(0x9E3779B9u, flowFile, stamp);
}

static bool SameDigest(FlowDigest a, FlowDigest b) {
  return a.count == b.count && a.sum == b.sum && a.mix == b.mix;
}

// Digests a fresh *.CLO search. False when the search failed, so that it is
// not known which flow files there are.
static bool DigestFlowFiles(Bytes outboundPath, FlowDigest* digest) {
  *digest = EmptyDigest();
  SpaceMark space = MarkSpace();
  Bytes flowFile = DirFindStamped(Concat(outboundPath, Text("*.CLO")));
  while (!IsEmpty(flowFile)) {
    AddToDigest(digest, flowFile, FoundStamp());
    ReleaseSpace(space);
    flowFile = DirFind(Bytes{"", 0});
  }
  ReleaseSpace(space);
  return !DirFindFailed();
}

Protection ProtectUntilSettled(Bytes outboundPath, Bytes firstFlowFile) {
  Protection protection{false, true, false};
  FlowDigest read;
  ProtectNamedFiles(outboundPath, firstFlowFile, &protection, &read);
  for (unsigned pass = 1;; ++pass) {
    // With a named file in doubt or an interrupt pending nothing is deleted
    // anyway, so there is nothing to make sure of.
    if (!protection.everyNamedFileSafe || DosInterruptPending()) return protection;
    FlowDigest now;
    bool searched = DigestFlowFiles(outboundPath, &now);
    if (searched && SameDigest(now, read)) return protection;
    // The flow files may name files that stand unheld: when in doubt,
    // nothing is deleted.
    if (!searched || pass == kMostProtectPasses) {
      protection.everyNamedFileSafe = false;
      return protection;
    }
    // Every flow file again: the digest does not tell which one changed.
    SpaceMark space = MarkSpace();
    Bytes first = DirFindStamped(Concat(outboundPath, Text("*.CLO")));
    ProtectNamedFiles(outboundPath, first, &protection, &read);
    ReleaseSpace(space);
  }
}
