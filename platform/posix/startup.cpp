// SPDX-License-Identifier: MIT
// The program's start on a POSIX host.
#include <signal.h>

#include "../dos.h"
#include "errors.h"
#include "process.h"

int main(int argc, char** argv) {
  KeepMemoryForFailures();
  SetCommandLine(argc, argv);
  // A closed output pipe, or a write past the file size limit, must be a
  // failed write, not the end of the run: held files are still to restore.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  WuxMain();
}
