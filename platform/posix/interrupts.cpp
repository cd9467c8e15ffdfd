// Holding back the termination signals while files carry their held names.
#include <signal.h>

#include "../dos.h"
#include "console.h"

static bool held;
// The mask the program had before the hold: a signal that it already kept
// blocked, as its parent asked, stays blocked after the hold too.
static sigset_t maskBefore;

static sigset_t TerminationSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  sigaddset(&signals, SIGQUIT);
  return signals;
}

void DosHoldInterrupts(bool hold) {
  if (hold == held) return;
  // A signal may end the program as soon as the mask changes: what it has
  // written so far must be out by then, not lost in the console's buffer.
  FlushConsole();
  // Blocked, a signal stays pending; with the mask from before back, it
  // takes its usual effect right here, with the held files restored.
  if (hold) {
    sigset_t signals = TerminationSignals();
    if (sigprocmask(SIG_BLOCK, &signals, &maskBefore) != 0) return;
  } else {
    sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  }
  held = hold;
}

bool DosInterruptPending() { return false; }
