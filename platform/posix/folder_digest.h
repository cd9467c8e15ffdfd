// SPDX-License-Identifier: MIT
// A digest of what a host folder holds: every entry's exact name and listed
// kind, summed, so that the order of a read does not matter. A read whose
// digest is the one the layer expects (its last whole read, changed by its
// own renames and deletes since) found the folder as the index has it, and
// need not bring the index up to date entry by entry.
#ifndef WUX_PLATFORM_POSIX_FOLDER_DIGEST_H
#define WUX_PLATFORM_POSIX_FOLDER_DIGEST_H

#include <stdint.h>

#include <string_view>

#include "folder_list.h"

struct FolderDigest {
  uint64_t sum = 0;
  uint64_t entries = 0;

  bool operator==(const FolderDigest& other) const {
    return sum == other.sum && entries == other.entries;
  }
  bool operator!=(const FolderDigest& other) const { return !(*this == other); }
};

// Keyed with bytes the process gets at random from the host, so that names
// chosen to cancel each other out cannot be made in advance.
uint64_t EntryDigest(std::string_view hostName, ListedType type);

void AddEntry(FolderDigest* digest, std::string_view hostName, ListedType type);
void RemoveEntry(FolderDigest* digest, std::string_view hostName, ListedType type);

#endif
