// Holding back the termination signals while files carry their held names.
#include <signal.h>

#include "../dos.h"

static bool held;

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
  held = hold;
  // Blocked, a signal stays pending; unblocked, it takes its usual effect
  // right here, with the held files restored.
  sigset_t signals = TerminationSignals();
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}
