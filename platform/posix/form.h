// SPDX-License-Identifier: MIT
// What the Linux form (getdents64, RENAME_NOREPLACE, /proc) and the portable
// one (POSIX.1-2008 alone) each do their own way, below the DOS view: each
// form's watch (watch_linux.cpp, watch_portable.cpp) stands above it.
#ifndef WUX_PLATFORM_POSIX_FORM_H
#define WUX_PLATFORM_POSIX_FORM_H

#include <stdint.h>
#include <sys/types.h>

#include <string_view>

// What the read tells of an entry's kind; kUnknown when it does not say (the
// portable form never does) or names a link, and the entry is examined instead.
enum class ListedType : unsigned char { kUnknown, kFile, kFolder, kOther };

// `name`: `size` bytes and a NUL, as the read gave it, valid for the call.
using FolderVisitor = void (*)(void* context, const char* name, size_t size, ListedType type);

// Calls `visit` for every host entry but `.` and `..`. False, with errno
// set, when the folder cannot be read to its end.
bool ListFolderEntries(int folderFd, FolderVisitor visit, void* context);

template <typename Visit>
bool ListFolder(int folderFd, Visit visit) {
  return ListFolderEntries(
      folderFd,
      [](void* context, const char* name, size_t size, ListedType type) {
        (*static_cast<Visit*>(context))(name, size, type);
      },
      &visit);
}

// A rename in one call that never replaces an entry; false with errno set
// on failure. ENOSYS where neither the host nor its file system has one
// (always in the portable form: POSIX has none): the caller then renames
// by a hard link.
bool RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName);

// Opens the file `name` of the folder for reading, without blocking, only
// when it is a regular file (or a link to one): anything else is never
// opened, since an open alone can arm a watchdog, rewind a tape or hang up a
// modem. The Linux form resolves the name once (O_PATH) and opens that very
// file. -1 with errno on failure, EACCES for an entry of another kind;
// ENOSYS where the form cannot open the very file it found (the portable
// form always, the Linux form where /proc is not mounted): the caller then
// opens it the POSIX way.
int OpenRegularFile(int folderFd, const char* name);

// The calls of the system call table only Linux has; the portable form's
// fail with ENOSYS, so the table is the same.
int FormRenameAt2(int oldDirFd, const char* oldName, int newDirFd, const char* newName, unsigned flags);
ssize_t FormGetDents64(int fd, void* buffer, size_t size);
int FormInotifyInit1(int flags);
int FormInotifyAddWatch(int fd, const char* path, uint32_t mask);

#endif
