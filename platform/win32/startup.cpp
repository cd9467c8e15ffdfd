// The program's start on Windows: the raw command line after the program's
// own name becomes the DOS command tail, as COMMAND.COM would pass it.
#include <string.h>

#include "../dos.h"
#include "syscalls.h"

// The runtime's start-up must not expand wildcards in the arguments: it
// would search the disk for a command line the program never splits.
extern "C" {
int _dowildcard = 0;
}

// Behind the program's name: it ends at the first blank or tab outside
// quotes. The tail starts there, blanks and quotes untouched.
static const char* TailOf(const char* commandLine) {
  bool quoted = false;
  const char* at = commandLine;
  for (; *at != '\0'; ++at) {
    if (*at == '"') quoted = !quoted;
    else if (!quoted && (*at == ' ' || *at == '\t')) break;
  }
  return at;
}

uint32_t DosCommandTail(char* buffer, uint32_t capacity) {
  const char* commandLine = win32Syscalls.GetCommandLineA();
  if (commandLine == nullptr) return 0;
  const char* tail = TailOf(commandLine);
  size_t length = strlen(tail);
  if (length > 0xFFFFFFFFu) length = 0xFFFFFFFFu;
  if (length <= capacity) memcpy(buffer, tail, length);
  return static_cast<uint32_t>(length);
}

void DosTerminate(uint8_t returnCode) {
  win32Syscalls.ExitProcess(returnCode);
  // ExitProcess does not come back; this keeps the compiler sure of it.
  for (;;) {
  }
}

int main() { WuxMain(); }
