// SPDX-License-Identifier: MIT
// The Unix layer's one record of a file's identity, from one status call:
// what the search gives as the identity of a match, what the snapshot of
// deletable files keeps of each file, and what a delete is judged by.
#ifndef WUX_PLATFORM_POSIX_FILE_IDENTITY_H
#define WUX_PLATFORM_POSIX_FILE_IDENTITY_H

#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "../dos.h"

// A file renamed onto the name has another inode. A file system may give a
// freed inode number to the next new file at once (ext4 does), so only the
// change time, compared exactly, tells a file queued again under its name
// from the one that stood there; where stamps are coarse (whole seconds), a
// file written again within the second still shows by its size or its
// modification time. Times in nanoseconds, exact for any time before 2554.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  uint64_t size;
  uint64_t modified;
  uint64_t changed;
};

inline uint64_t Nanoseconds(const struct timespec& time) {
  return static_cast<uint64_t>(time.tv_sec) * 1000000000u + static_cast<uint64_t>(time.tv_nsec);
}

inline FileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino),
          static_cast<uint64_t>(status.st_size), Nanoseconds(status.st_mtim),
          Nanoseconds(status.st_ctim)};
}

// The one rule of "the same file, unchanged": every field equal. So the
// search gives the whole record as the match's identity, which the program
// compares byte by byte, and the snapshot of deletable files keeps a digest
// of the whole record with the name.
inline void PutIdentity(DosFileIdentity* identity, const FileIdentity& file) {
  static_assert(sizeof file <= sizeof identity->bytes, "the record fits the identity");
  memset(identity->bytes, 0, sizeof identity->bytes);
  memcpy(identity->bytes, &file, sizeof file);
}

#endif
