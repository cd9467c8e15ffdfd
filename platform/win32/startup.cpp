// SPDX-License-Identifier: MIT
// The program's start on Windows. The command tail is the raw command line
// after the program's own name, as COMMAND.COM would pass it (process.cpp).
#include "../dos.h"
#include "syscalls.h"

// The runtime's start-up must not expand wildcards in the arguments: it
// would search the disk for a command line the program never splits.
extern "C" {
int _dowildcard = 0;
}

int main() {
  // A drive without a disk makes the call fail, as every other failure of
  // a file operation does, instead of a dialog box that a scheduled run
  // would wait on forever.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  WuxMain();
}
