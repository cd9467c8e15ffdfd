// SPDX-License-Identifier: MIT
// The process as DOS shows it: the command tail, and the end with a return
// code; and which processes run.
#include <string.h>

#include "../dos.h"
#include "syscalls.h"

// Behind the program's name, by the rule the C runtime uses for it: a name
// that starts with a quote ends at the next quote, any other at the first
// blank or tab. The tail starts there, blanks and quotes untouched.
static const char* TailOf(const char* commandLine) {
  const char* at = commandLine;
  if (*at == '"') {
    ++at;
    while (*at != '\0' && *at != '"') ++at;
    if (*at == '"') ++at;
    return at;
  }
  while (*at != '\0' && *at != ' ' && *at != '\t') ++at;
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

uint32_t DosProcessId() { return GetCurrentProcessId(); }

bool DosProcessRunning(uint32_t id) {
  // SYNCHRONIZE alone, which every Windows NT grants for its waits.
  HANDLE process = win32Syscalls.OpenProcess(SYNCHRONIZE, FALSE, id);
  // Windows answers "invalid parameter" for an id no process has; any other
  // refusal (a process of another user) is one that runs.
  if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  // A process that has ended but whose handle someone keeps is signalled.
  bool ended = win32Syscalls.WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  win32Syscalls.CloseHandle(process);
  return !ended;
}
