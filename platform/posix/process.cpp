// SPDX-License-Identifier: MIT
// The program's command line and its end, as DOS gives them, and which
// processes run.
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../dos.h"
#include "console.h"
#include "process.h"

static int argumentCount;
static char* const* arguments;

void SetCommandLine(int argc, char* const* argv) {
  argumentCount = argc;
  arguments = argv;
}

uint32_t DosCommandTail(char* buffer, uint32_t capacity) {
  // The words of the command line, joined with single spaces.
  uint64_t length = 0;
  for (int i = 1; i < argumentCount; ++i) length += (i > 1 ? 1 : 0) + strlen(arguments[i]);
  if (length > 0xFFFFFFFFu) length = 0xFFFFFFFFu;
  if (length > capacity) return static_cast<uint32_t>(length);
  char* at = buffer;
  for (int i = 1; i < argumentCount; ++i) {
    if (i > 1) *at++ = ' ';
    size_t word = strlen(arguments[i]);
    memcpy(at, arguments[i], word);
    at += word;
  }
  return static_cast<uint32_t>(length);
}

void DosTerminate(uint8_t returnCode) {
  FlushConsole();
  exit(returnCode);
}

uint32_t DosProcessId() {
  // Asked once: the flags a run makes and the ones it removes as its own
  // must name the same id.
  static const uint32_t id = static_cast<uint32_t>(getpid());
  return id;
}

bool DosProcessRunning(uint32_t id) {
  // 0 and the ids beyond a pid_t would make kill() ask about a whole group.
  if (id == 0 || id > static_cast<uint32_t>(INT_MAX)) return true;
  // Signal 0 only asks: EPERM is a process of another user.
  return kill(static_cast<pid_t>(id), 0) == 0 || errno != ESRCH;
}
