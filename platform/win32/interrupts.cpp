// SPDX-License-Identifier: MIT
// Holding Ctrl-C, Ctrl-Break and console close back while files carry their
// held names, through a console control handler.
#include "../dos.h"
#include "console.h"
#include "syscalls.h"

static volatile LONG held;
// Set by the handler, before it waits, when an event came while held: the
// run deletes nothing more from then on.
static volatile LONG pending;
// Set while the main thread lets go, so that a waiting handler thread ends
// the process the usual way.
static HANDLE letGo;
static bool registered;

// How long one console write may go on, once an event came while held,
// before the run is taken to wait on a device that nobody reads.
enum : DWORD { kStuckWriteMilliseconds = 500 };

// Windows runs this on a thread of its own. Returning FALSE passes the event
// on to the default handler, which ends the process as usual; while held,
// the thread waits until the restore is done and then does the same.
//
// While held, the program writes only once its restore is done (see
// DosHoldInterrupts); a write that waits for its device (a pipe nobody
// reads) then would hold the event back for ever, with the outbound locked,
// and Wine cannot cancel such a write (CancelSynchronousIo finds none). So a
// write found under way at two looks a while apart ends the wait: the event
// takes effect at once, and the rest of the report is lost.
static BOOL WINAPI OnControlEvent(DWORD) {
  if (InterlockedCompareExchange(&held, 0, 0) == 0) return FALSE;
  InterlockedExchange(&pending, 1);
  LONG seen = ConsoleWrites();
  while (win32Syscalls.WaitForSingleObject(letGo, kStuckWriteMilliseconds) == WAIT_TIMEOUT) {
    LONG now = ConsoleWrites();
    if ((now & 1) != 0 && now == seen) break;
    seen = now;
  }
  return FALSE;
}

void DosHoldInterrupts(bool hold) {
  if (hold == (held != 0)) return;
  if (hold) {
    if (letGo == nullptr) letGo = win32Syscalls.CreateEventA(nullptr, TRUE, FALSE, nullptr);
    win32Syscalls.ResetEvent(letGo);
    InterlockedExchange(&pending, 0);
    InterlockedExchange(&held, 1);
    // Once: a handler added twice would be called twice for one event.
    if (!registered) registered = win32Syscalls.SetConsoleCtrlHandler(OnControlEvent, TRUE) != FALSE;
    return;
  }
  InterlockedExchange(&held, 0);
  InterlockedExchange(&pending, 0);
  // A handler thread that waited now returns FALSE, and the default
  // handler ends the process: the event takes effect here, after the restore.
  win32Syscalls.SetEvent(letGo);
}

bool DosInterruptPending() {
  return InterlockedCompareExchange(&held, 0, 0) != 0 && InterlockedCompareExchange(&pending, 0, 0) != 0;
}
