// SPDX-License-Identifier: MIT
// MS-DOS runs one program at a time, and nothing else writes to the outbound
// while the program runs: there is nothing to lock and no file can appear.
#include "../dos.h"

void DosLockFolder(const char*) {}

void DosFixDeletableFiles(const char*) {}
