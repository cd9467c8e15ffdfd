// SPDX-License-Identifier: MIT
// The files of one folder that a run may delete: those that stood there
// when DosFixDeletableFiles was called, each still the same file.
#ifndef WUX_PLATFORM_WIN32_DELETABLE_FILES_H
#define WUX_PLATFORM_WIN32_DELETABLE_FILES_H

#include "host_folder.h"

// Whether `file` (a visible file as LookUpFile found it just now) may be
// deleted. False, with the last error set, when it may not: another file
// than the one that stood under its name then (kDosSharingViolation), or
// no record of the folder to judge it by (kDosInsufficientMemory).
bool MayDelete(const HostFile& file);

// After `file` is deleted: its name stands for no file of that moment any
// more.
void ForgetDeletable(const HostFile& file);

#endif
