// SPDX-License-Identifier: MIT
/* Starts one program under Wine with an exact command line, the way a
 * Windows shell or the Task Scheduler does: CreateProcessA hands the child
 * the line unchanged, where `wine program args...` would rebuild it from
 * Unix words (joined by single spaces, quoted where a word has a blank).
 *
 *   WUX_PROGRAM       the program to start (a Windows path)
 *   WUX_COMMAND_LINE  its whole command line, its own name included
 *   WUX_STDERR        a file (Windows path) for the child's standard error,
 *                     so that Wine's own messages cannot mix with it
 *
 * The child gets this process's standard input and output; the exit status
 * is the child's, or 99 when it could not be started. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static HANDLE Inheritable(HANDLE handle) {
  if (handle != NULL && handle != INVALID_HANDLE_VALUE)
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  return handle;
}

int main(void) {
  const char* program = getenv("WUX_PROGRAM");
  const char* line = getenv("WUX_COMMAND_LINE");
  const char* errors = getenv("WUX_STDERR");
  if (program == NULL || line == NULL || errors == NULL) {
    fprintf(stderr, "windows_launch: WUX_PROGRAM, WUX_COMMAND_LINE and WUX_STDERR must be set\n");
    return 99;
  }
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  HANDLE errorFile = CreateFileA(errors, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, NULL);
  if (errorFile == INVALID_HANDLE_VALUE) {
    fprintf(stderr, "windows_launch: cannot create %s: error %lu\n", errors, GetLastError());
    return 99;
  }
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = Inheritable(GetStdHandle(STD_INPUT_HANDLE));
  startup.hStdOutput = Inheritable(GetStdHandle(STD_OUTPUT_HANDLE));
  startup.hStdError = errorFile;

  /* CreateProcessA may write to the command line it is given. */
  size_t length = strlen(line);
  char* commandLine = malloc(length + 1);
  memcpy(commandLine, line, length + 1);
  PROCESS_INFORMATION started;
  if (!CreateProcessA(program, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &started)) {
    fprintf(stderr, "windows_launch: cannot start %s: error %lu\n", program, GetLastError());
    return 99;
  }
  WaitForSingleObject(started.hProcess, INFINITE);
  DWORD status = 99;
  GetExitCodeProcess(started.hProcess, &status);
  CloseHandle(started.hProcess);
  CloseHandle(started.hThread);
  CloseHandle(errorFile);
  return (int)status;
}
