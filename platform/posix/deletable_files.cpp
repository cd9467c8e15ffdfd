// SPDX-License-Identifier: MIT
#include "deletable_files.h"

#include <fcntl.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../dos.h"
#include "../host/deletable_snapshot.h"
#include "../host/hash.h"
#include "errors.h"
#include "file_identity.h"
#include "syscalls.h"

namespace {

struct {
  DeletableSnapshot snapshot;
  HostFolder* folder = nullptr;  // null, while fixed, where memory was short
  uint64_t fixedAt = 0;          // the host's time of the fix, in nanoseconds
  // Sorted digests of (name, identity) of every file the snapshot judges,
  // and of (name, kSharedName) for a name two host entries had.
  std::vector<uint64_t> digests;
} deletable;

const FileIdentity kSharedName = {};  // inode 0, which no file has

// The key's 11 bytes in two words, then the whole record, a word at a time:
// both have one size, so no size goes in first.
uint64_t DigestOf(const DosKey& key, const FileIdentity& identity) {
  uint64_t words[2 + sizeof identity / 8] = {};
  static_assert(sizeof identity % 8 == 0, "the record is whole words");
  memcpy(words, key.bytes, sizeof key.bytes);
  memcpy(words + 2, &identity, sizeof identity);
  uint64_t hash = kHashStart;
  for (uint64_t word : words) hash = HashWord(hash, word);
  return hash;
}

// The snapshot found this file under `key`, the same file unchanged, and no
// second entry of it.
bool InSnapshot(const DosKey& key, const FileIdentity& identity) {
  const std::vector<uint64_t>& digests = deletable.digests;
  return identity.inode != 0 &&
         std::binary_search(digests.begin(), digests.end(), DigestOf(key, identity)) &&
         !std::binary_search(digests.begin(), digests.end(), DigestOf(key, kSharedName));
}

// False only when memory is short.
bool Fix(const char* pattern) {
  deletable.folder = nullptr;
  // Until the snapshot is read, and when it cannot be, nothing there is deleted.
  const size_t nameStart = StartSnapshot(&deletable.snapshot, pattern);
  const std::string folder(pattern, nameStart);
  deletable.folder = ResolveFolderPath(folder.c_str());
  if (deletable.folder == nullptr) {
    deletable.snapshot.state = DeletableSnapshot::kNone;  // no such folder: nothing there to delete
    return true;
  }
  struct timespec now;
  if (posixSyscalls.clock_gettime(CLOCK_REALTIME, &now) != 0) return true;
  deletable.fixedAt = Nanoseconds(now);
  deletable.snapshot.state = DeletableSnapshot::kPending;
  return true;
}

}  // namespace

bool BeginSnapshot(const HostFolder* folder, size_t entries) {
  if (folder != deletable.folder || deletable.snapshot.state != DeletableSnapshot::kPending)
    return false;
  deletable.snapshot.state = DeletableSnapshot::kFailed;
  deletable.digests.clear();
  deletable.digests.reserve(entries + entries / 8 + 64);
  return true;
}

// Each judged entry's identity by one status call of the entry itself (a
// link's own, as a delete judges it); one gone since the read has none.
// Only the files the snapshot judges need their identity: a delete of any
// other is not judged.
void AddToSnapshot(const HostFolder* folder, const DosKey& key, const char* hostName, bool again) {
  if (!Judges(deletable.snapshot, key)) return;
  struct stat status;
  if (posixSyscalls.fstatat(folder->fd, hostName, &status, AT_SYMLINK_NOFOLLOW) == 0)
    deletable.digests.push_back(DigestOf(key, IdentityOf(status)));
  if (again) deletable.digests.push_back(DigestOf(key, kSharedName));
}

void EndSnapshot() {
  std::vector<uint64_t>& digests = deletable.digests;
  std::sort(digests.begin(), digests.end());
  deletable.snapshot.state = DeletableSnapshot::kTaken;
}

// A file rewritten or renamed since the fix counts as new, which errs on
// the safe side.
bool MayDelete(HostFolder* folder, const DosKey& key, const struct stat& entry) {
  const DeletableSnapshot& snapshot = deletable.snapshot;
  if (snapshot.state == DeletableSnapshot::kNone) return true;
  if (deletable.folder != nullptr && (deletable.folder != folder || !Judges(snapshot, key))) return true;
  if (snapshot.state == DeletableSnapshot::kPending && !ReadFolder(folder, nullptr, nullptr))
    return false;
  if (snapshot.state != DeletableSnapshot::kTaken) return FailForMemory();
  const FileIdentity identity = IdentityOf(entry);
  if (identity.changed <= deletable.fixedAt && InSnapshot(key, identity)) return true;
  return Fail(kDosSharingViolation);
}

void DosFixDeletableFiles(const char* pattern) {
  FailingOnNoMemory([&] { return Fix(pattern); });
}
