// Checks the Windows layer's console control handler. Wine gives a program
// without a console no way to send itself Ctrl-C, so the test takes the
// handler the layer registers and calls it the way Windows does: from a
// thread of its own.
#include <windows.h>

#include <stdio.h>

#include "../../platform/dos.h"
#include "../../platform/win32/syscalls.h"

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

static bool PassedOnWithin(HANDLE thread, DWORD milliseconds) {
  return WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0 && returned && !result;
}

void WuxMain() {
  win32Syscalls.SetConsoleCtrlHandler = KeepHandler;
  int failed = 0;
  auto check = [&](bool ok, const char* what) {
    printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failed;
  };

  DosHoldInterrupts(true);
  check(handler != nullptr, "a handler is registered while held");
  HANDLE thread = CreateThread(nullptr, 0, PressCtrlC, nullptr, 0, nullptr);
  Sleep(300);
  check(!returned, "Ctrl-C waits while held");
  DosHoldInterrupts(false);
  check(PassedOnWithin(thread, 5000), "it goes on to the default handler once let go");

  InterlockedExchange(&returned, 0);
  thread = CreateThread(nullptr, 0, PressCtrlC, nullptr, 0, nullptr);
  check(PassedOnWithin(thread, 1000), "outside the window it goes on at once");

  printf("win32 break handler: %d passed, %d failed\n", 4 - failed, failed);
  fflush(stdout);
  DosTerminate(failed == 0 ? 0 : 1);
}
