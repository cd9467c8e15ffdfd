// SPDX-License-Identifier: MIT
// The program's start on a POSIX host.
#include <signal.h>

#include "../dos.h"
#include "errors.h"
#include "process.h"

int main(int argc, char** argv) {
  KeepMemoryForFailures();
  SetCommandLine(argc, argv);
  // A closed output pipe must be a failed write, not the end of the run: the
  // held files still have to be restored.
  signal(SIGPIPE, SIG_IGN);
  // The same for a write past the file size limit (ulimit -f): it fails
  // with EFBIG, as any failed console write, and the run goes on.
  signal(SIGXFSZ, SIG_IGN);
  WuxMain();
}
