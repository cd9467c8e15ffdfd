// SPDX-License-Identifier: MIT
// A rename that never replaces an entry, in two forms: the Linux one asks
// the kernel for RENAME_NOREPLACE first; the portable one has POSIX calls
// only. Both leave errno set on failure.
#ifndef WUX_PLATFORM_POSIX_RENAME_H
#define WUX_PLATFORM_POSIX_RENAME_H

bool RenameNoReplace(int oldFd, const char* oldName, int newFd, const char* newName);

// The POSIX way both forms share: a hard link, which fails on an existing
// name, then the unlink of the old name.
bool RenameByLink(int oldFd, const char* oldName, int newFd, const char* newName);

#endif
