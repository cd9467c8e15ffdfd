// SPDX-License-Identifier: MIT
// The watch on the flow files in the portable form: POSIX has no way to hear
// of a change in a folder, so the watch always says the files may have
// changed, and each look is a search of the folder.
#include "../dos.h"

void DosWatchFiles(const char*) {}

bool DosWatchedFilesChanged() { return true; }
