// SPDX-License-Identifier: MIT
// Holding back the signals that would end the program while files carry
// their held names: a handler notes the first one; on let-go it is sent
// again, its disposition from before back, and takes its usual effect.
#include <errno.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include "../dos.h"
#include "interrupts.h"
#include "syscalls.h"

namespace {

// Every signal whose default action ends the process, but those a fault
// raises (returning from one runs the fault again) and SIGPIPE and SIGXFSZ,
// which the program ignores.
const int kEndingSignals[] = {
    SIGHUP,    SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#if defined(SIGIO) && (!defined(SIGPOLL) || SIGIO != SIGPOLL)
    SIGIO,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};

// Room for those and the host's real-time signals, which end it too.
enum { kMaxSignals = 128 };

volatile sig_atomic_t held;
sigset_t maskBefore;
bool taken[kMaxSignals];
struct sigaction before[kMaxSignals];
volatile sig_atomic_t pendingSignal;
// Set once an interrupt has come and standard output took nothing for the
// grace: nothing more is written while held.
bool outputDropped;
enum : long { kOutputGraceNanoseconds = 500 * 1000 * 1000 };

void NoteSignal(int signal) {
  if (held) {
    if (pendingSignal == 0) pendingSignal = signal;
    return;
  }
  // Outside the hold: the signal's usual effect, at once.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

sigset_t EndingSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && signal < kMaxSignals; ++signal)
    sigaddset(&set, signal);
#endif
  return set;
}

void Hold() {
  sigset_t all = EndingSet();
  // Blocked first, so that none slips through while the handlers go in.
  if (sigprocmask(SIG_BLOCK, &all, &maskBefore) != 0) return;
  pendingSignal = 0;
  outputDropped = false;
  for (int signal = 1; signal < kMaxSignals; ++signal) {
    struct sigaction handler = {};
    handler.sa_handler = NoteSignal;
    handler.sa_flags = SA_RESTART;
    sigemptyset(&handler.sa_mask);
    taken[signal] = sigismember(&all, signal) == 1 && sigaction(signal, &handler, &before[signal]) == 0;
    // One the parent ignored stays ignored: it would not end the run.
    if (taken[signal] && before[signal].sa_handler == SIG_IGN) {
      sigaction(signal, &before[signal], nullptr);
      taken[signal] = false;
    }
  }
  held = true;
  // A signal the parent blocked stays blocked, and never reaches a handler.
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

// The handlers stay: outside the hold each gives the usual effect at once.
void LetGo() {
  sigset_t all = EndingSet();
  sigprocmask(SIG_BLOCK, &all, nullptr);
  held = false;
  if (pendingSignal != 0) {
    if (taken[pendingSignal]) sigaction(pendingSignal, &before[pendingSignal], nullptr);
    // Pending while blocked, it takes effect once the mask from before is back.
    kill(getpid(), pendingSignal);
  }
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

// 1 when `fd` takes bytes, 0 when not (yet), -1 on failure. `mask` is the
// signal mask during the wait, with no gap before or after it.
int Writable(int fd, const struct timespec* timeout, const sigset_t* mask) {
  fd_set out;
  FD_ZERO(&out);
  FD_SET(fd, &out);
  return posixSyscalls.pselect(fd + 1, nullptr, &out, nullptr, timeout, mask);
}

}  // namespace

bool HoldingInterrupts() { return held; }

bool AwaitOutputRoom(int fd) {
  if (outputDropped) return false;
  const struct timespec now = {0, 0};
  int ready = Writable(fd, &now, nullptr);
  if (ready > 0 || (ready < 0 && errno != EINTR)) return true;
  // Unblocked only inside the wait, so that a signal can come neither
  // unseen before it nor without ending it.
  sigset_t all = EndingSet();
  sigprocmask(SIG_BLOCK, &all, nullptr);
  for (;;) {
    // Once an interrupt has come, a reader gets a while to make room; then
    // the rest is dropped, so the report is cut at one place, not gapped.
    const struct timespec grace = {0, kOutputGraceNanoseconds};
    bool interrupted = pendingSignal != 0;
    ready = Writable(fd, interrupted ? &grace : nullptr, &maskBefore);
    if (ready > 0 || (ready < 0 && errno != EINTR)) break;
    if (ready == 0 && interrupted) {
      outputDropped = true;
      break;
    }
  }
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  return !outputDropped;
}

void HoldSignals(bool hold) {
  if (hold)
    Hold();
  else
    LetGo();
}

bool DosInterruptPending() { return pendingSignal != 0; }
