// SPDX-License-Identifier: MIT
// One read of a host folder's entries, in two forms: the Linux one reads
// with getdents64 itself, the portable one with readdir.
#ifndef WUX_PLATFORM_POSIX_FOLDER_LIST_H
#define WUX_PLATFORM_POSIX_FOLDER_LIST_H

#include <stdint.h>

#include <string_view>

// What the read tells of an entry's kind; kUnknown when it does not say (the
// portable form never does), and the entry is examined instead.
enum class ListedType : unsigned char { kUnknown, kFile, kFolder, kLink, kOther };

using FolderVisitor = void (*)(void* context, std::string_view name, ListedType type);

// Calls `visit` for every host entry but `.` and `..`. False, with errno
// set, when the folder cannot be read to its end. The Linux form reads in
// blocks of 256 KiB, eight times glibc's readdir: a folder of 100,000
// entries costs a few dozen calls per read rather than hundreds.
bool ListFolderEntries(int folderFd, FolderVisitor visit, void* context);

// Random bytes for keying a digest of a listing, fixed for the process and
// had without a system call where the host allows.
uint64_t ListingDigestKey();

template <typename Visit>
bool ListFolder(int folderFd, Visit visit) {
  return ListFolderEntries(
      folderFd,
      [](void* context, std::string_view name, ListedType type) {
        (*static_cast<Visit*>(context))(name, type);
      },
      &visit);
}

#endif
