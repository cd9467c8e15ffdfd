// SPDX-License-Identifier: MIT
// Which files of a folder stood there, under which name, at one moment: the
// snapshot that DosFixDeletableFiles asks for.
#ifndef WUX_PLATFORM_POSIX_FILE_IDENTITIES_H
#define WUX_PLATFORM_POSIX_FILE_IDENTITIES_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>

#include <string_view>

// A file as the snapshot knows it: its inode and its change time to the
// nanosecond. A file system may give a freed inode number to the next new
// file at once (ext4 does), so the inode alone does not tell a file queued
// again under its name from the one that stood there; the change time does,
// and compared exactly it needs no clock of the run's: a file system stamps
// it from a clock that may lag the host's by more than a tick, so no moment
// taken by the run could tell "before" from "after" for it.
struct FileIdentity {
  uint64_t inode;
  struct timespec changed;
};

// An open table of 64-bit fingerprints, one per (upper-case 8.3 name,
// identity) read, and one per name that two host entries had (with inode 0,
// which no file has), each placed by its name alone: eight bytes an entry,
// in a table of any size at a load of at most 4/5, so that a snapshot of a
// million files takes about 11 MiB. Two entries share a fingerprint by
// chance once in 2^64, two identities of one name once in 2^32; the
// caller's own test of the change time against the moment of the fix
// guards as well, for a file changed well after it.
// Memory from malloc: Add says when it is short.
class FileIdentities {
 public:
  FileIdentities() = default;
  FileIdentities(const FileIdentities&) = delete;
  FileIdentities& operator=(const FileIdentities&) = delete;
  ~FileIdentities();

  void Clear();
  // Room for this many entries before any growth, so that a snapshot of a
  // folder whose size is known never holds two tables at once. False when
  // memory is short; the table then grows as entries come.
  bool Reserve(size_t entries);
  // `again` when this read has met the name before, in another letter case.
  bool Add(std::string_view upperName, FileIdentity identity, bool again);
  // Only the mark that two host entries had this name, for an entry whose
  // identity could not be had (it went before its status call): no file of
  // that name is held then.
  bool AddShared(std::string_view upperName);
  // True when `upperName` named the file of `identity` then, unchanged, and
  // no other host entry had that name in another letter case.
  bool Holds(std::string_view upperName, FileIdentity identity) const;
  // Starts fetching what Add or Holds of this name will read, so that a
  // caller with many names at hand need not wait for each in turn.
  void PrefetchName(std::string_view upperName) const;

 private:
  bool Insert(uint64_t fingerprint);
  bool Resize(size_t capacity);
  bool Contains(uint64_t fingerprint) const;

  uint64_t* slots_ = nullptr;  // 0 is an empty slot
  size_t capacity_ = 0;
  size_t used_ = 0;
  // Names that two host entries had: rare, so Holds looks for their mark
  // only when there is one.
  size_t sharedNames_ = 0;
};

#endif
