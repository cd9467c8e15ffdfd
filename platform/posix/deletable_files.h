// SPDX-License-Identifier: MIT
// The files of one folder that a run may delete: those that stood there
// when DosFixDeletableFiles was called, each still the same file. The
// snapshot is taken by the first read of the folder after the call, so the
// folder is not read twice for it.
#ifndef WUX_PLATFORM_POSIX_DELETABLE_FILES_H
#define WUX_PLATFORM_POSIX_DELETABLE_FILES_H

#include <sys/stat.h>

#include "host_folder.h"

// Whether this read of `folder` takes the snapshot: then each 8.3 entry of
// the read goes to AddToSnapshot (`again`: a name an entry before had), and
// a read that ends whole calls EndSnapshot; without that, nothing there is
// deleted.
bool BeginSnapshot(const HostFolder* folder, size_t entries);
void AddToSnapshot(const HostFolder* folder, const DosKey& key, const char* hostName, bool again);
void EndSnapshot();

// Whether the run may delete the file under `key` in `folder`, whose entry
// the status call just gave `entry`. False, with the error, when it may
// not: another file than the one that stood under its name at the fix
// (kDosSharingViolation), or no snapshot to judge it by.
bool MayDelete(HostFolder* folder, const DosKey& key, const struct stat& entry);

#endif
