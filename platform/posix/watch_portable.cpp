// SPDX-License-Identifier: MIT
// The portable form's watch on the flow files. POSIX cannot hear of a change
// in a folder: each look is a search.
#include "../dos.h"
#include "watch.h"

void DosWatchFiles(const char*) {}
void WatchCannotHearEveryName() {}
bool DosWatchedFilesChanged() { return true; }
