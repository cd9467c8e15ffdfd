// SPDX-License-Identifier: MIT
// Which files of a folder stood there, under which name, at one moment: the
// snapshot that DosFixDeletableFiles asks for.
#ifndef WUX_PLATFORM_POSIX_FILE_IDENTITIES_H
#define WUX_PLATFORM_POSIX_FILE_IDENTITIES_H

#include <stddef.h>
#include <stdint.h>

#include <string_view>

// An open table of 64-bit fingerprints, one per (upper-case 8.3 name, inode)
// read, and one per name that two host entries had (with inode 0, which no
// file has), each placed by its name alone: eight bytes an entry, in a table
// of any size at a load of at most 4/5, so that a snapshot of a million
// files takes about 11 MiB. Two pairs share a fingerprint by chance once in
// 2^64, two inodes of one name once in 2^32; the change time that the
// caller compares as well guards even then, since a file named or made
// after the snapshot has a later one.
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
  bool Add(std::string_view upperName, uint64_t inode, bool again);
  // True when `upperName` named `inode` then, and no other host entry had
  // that name in another letter case.
  bool Holds(std::string_view upperName, uint64_t inode) const;
  // Starts fetching what Add or Holds of this pair will read, so that a
  // caller with many pairs at hand need not wait for each in turn.
  void Prefetch(std::string_view upperName, uint64_t inode) const;
  // The same for Holds of any inode under this name, before it is known.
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
