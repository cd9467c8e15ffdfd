// SPDX-License-Identifier: MIT
// The watch on the flow files. MS-DOS runs one program at a time: while the
// program runs, no other one writes a file, so the watch has nothing to
// report and costs nothing.
#include "../dos.h"

void DosWatchFiles(const char*) {}

bool DosWatchedFilesChanged() { return false; }
