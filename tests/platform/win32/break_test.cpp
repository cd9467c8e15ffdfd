// SPDX-License-Identifier: MIT
// Checks the Windows layer's console control handler. Wine gives a program
// without a console no way to send itself Ctrl-C, so the test takes the
// handler the layer registers and calls it the way Windows does: from a
// thread of its own, which, when the handler passes the event on, ends the
// process as the default handler would.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "../../../platform/dos.h"
#include "../../../platform/win32/syscalls.h"

static PHANDLER_ROUTINE handler;
static volatile LONG returned;
static BOOL result;

static BOOL WINAPI KeepHandler(PHANDLER_ROUTINE routine, BOOL add) {
  if (add) handler = routine;
  return TRUE;
}

static DWORD WINAPI PressCtrlC(LPVOID) {
  result = handler(CTRL_C_EVENT);
  InterlockedExchange(&returned, 1);
  return 0;
}

// What Windows does with an event no handler takes.
static DWORD WINAPI PressCtrlCAndEnd(LPVOID) {
  if (!handler(CTRL_C_EVENT)) ExitProcess(STATUS_CONTROL_C_EXIT);
  return 0;
}

static bool PassedOnWithin(HANDLE thread, DWORD milliseconds) {
  return WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0 && returned && !result;
}

static bool PendingWithin(DWORD milliseconds) {
  for (DWORD waited = 0; waited < milliseconds; waited += 10) {
    if (DosInterruptPending()) return true;
    Sleep(10);
  }
  return DosInterruptPending();
}

// The second process: a run that holds, gets Ctrl-C, writes its report and
// lets go. It must end only then, and by the Ctrl-C.
[[noreturn]] static void RunAsInterruptedRun() {
  DosHoldInterrupts(true);
  CreateThread(nullptr, 0, PressCtrlCAndEnd, nullptr, 0, nullptr);
  if (PendingWithin(5000)) printf("pending\n");
  Sleep(300);
  printf("report written\n");
  fflush(stdout);
  DosHoldInterrupts(false);
  Sleep(10000);
  printf("still running after letting go\n");
  fflush(stdout);
  DosTerminate(0);
}

// Runs this program again as the interrupted run; its output and exit code.
static bool RunInterruptedRun(std::string* output, DWORD* exitCode) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string line = std::string("\"") + self + "\" interrupted";
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE readEnd, writeEnd;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return false;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process;
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  CloseHandle(writeEnd);
  char bytes[256];
  DWORD got;
  while (ReadFile(readEnd, bytes, sizeof bytes, &got, nullptr) && got > 0) output->append(bytes, got);
  CloseHandle(readEnd);
  bool ended = WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0 &&
               GetExitCodeProcess(process.hProcess, exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended;
}

void WuxMain() {
  win32Syscalls.SetConsoleCtrlHandler = KeepHandler;
  char tail[64];
  uint32_t length = DosCommandTail(tail, sizeof tail - 1);
  tail[length < sizeof tail ? length : 0] = '\0';
  if (strcmp(tail, " interrupted") == 0) RunAsInterruptedRun();

  int failed = 0, passed = 0;
  auto check = [&](bool ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    ++(ok ? passed : failed);
  };

  DosHoldInterrupts(true);
  check(handler != nullptr, "a handler is registered while held");
  check(!DosInterruptPending(), "nothing pending before the Ctrl-C");
  HANDLE thread = CreateThread(nullptr, 0, PressCtrlC, nullptr, 0, nullptr);
  check(PendingWithin(5000), "a Ctrl-C while held is pending");
  Sleep(300);
  check(!returned, "Ctrl-C waits while held");
  check(DosInterruptPending(), "and stays pending");
  DosHoldInterrupts(false);
  check(PassedOnWithin(thread, 5000), "it goes on to the default handler once let go");
  check(!DosInterruptPending(), "nothing is pending once let go");

  InterlockedExchange(&returned, 0);
  thread = CreateThread(nullptr, 0, PressCtrlC, nullptr, 0, nullptr);
  check(PassedOnWithin(thread, 1000), "outside the window it goes on at once");
  check(!DosInterruptPending(), "and is never pending");

  // Held again: the earlier Ctrl-C is not pending in the new window.
  DosHoldInterrupts(true);
  check(!DosInterruptPending(), "a new window starts with nothing pending");
  DosHoldInterrupts(false);

  std::string output;
  DWORD exitCode = 0;
  check(RunInterruptedRun(&output, &exitCode), "the interrupted run ends");
  // The runtime writes text lines with CR LF.
  std::string lines;
  for (char c : output)
    if (c != '\r') lines += c;
  check(lines == "pending\nreport written\n", "it sees the Ctrl-C pending and writes its report");
  check(exitCode == STATUS_CONTROL_C_EXIT, "then it ends by the Ctrl-C, once let go");

  printf("win32 break handler: %d passed, %d failed\n", passed, failed);
  fflush(stdout);
  DosTerminate(failed == 0 ? 0 : 1);
}
