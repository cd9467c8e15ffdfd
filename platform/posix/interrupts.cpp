// SPDX-License-Identifier: MIT
// Holding back the signals that would end the program while files carry
// their held names.
//
// While held, each signal whose default action ends the process is caught by
// a handler that only notes the first one, so asking whether one came costs
// no system call. On let-go the mask from before comes back and the noted
// signal, its disposition from before back too, is sent again: it takes its
// usual effect there, with the held files restored. The other handlers stay
// in place and act as the usual effect would.
#include <errno.h>
#include <signal.h>
#include <sys/select.h>
#include <unistd.h>

#include "../dos.h"
#include "console.h"
#include "interrupts.h"
#include "syscalls.h"

namespace {

// Every signal whose default action ends the process, but those a fault of
// the program itself raises (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP,
// SIGSYS): a handler that returns from one of those would run the faulting
// instruction again, for ever. SIGPIPE and SIGXFSZ are not here: the program
// ignores them throughout, and a write they would have ended fails instead.
const int kEndingSignals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGABRT, SIGALRM, SIGUSR1, SIGUSR2,
    SIGVTALRM, SIGPROF, SIGXCPU,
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

// Room for the fixed ones and the real-time signals of the host, whose
// default action ends the process too.
enum { kMaxSignals = 128 };

struct Taken {
  int signal;
  struct sigaction before;
};

volatile sig_atomic_t held;
sigset_t maskBefore;
Taken taken[kMaxSignals];
int takenCount;
volatile sig_atomic_t pendingSignal;
// Set once an interrupt has come and standard output took nothing for the
// grace below: nothing more is written while held.
bool outputDropped;
enum : long { kOutputGraceNanoseconds = 500 * 1000 * 1000 };

void NoteSignal(int signal) {
  if (held) {
    if (pendingSignal == 0) pendingSignal = signal;
    return;
  }
  // Outside the hold (after let-go, or its handler could not be taken
  // away): the signal's usual effect, at once.
  struct sigaction usual = {};
  usual.sa_handler = SIG_DFL;
  sigemptyset(&usual.sa_mask);
  sigaction(signal, &usual, nullptr);
  raise(signal);
}

// The signals to hold: the fixed ones and, where the host has them, the
// real-time ones.
int EndingSignals(int* signals) {
  int count = 0;
  for (int signal : kEndingSignals) signals[count++] = signal;
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal = SIGRTMIN; signal <= SIGRTMAX && count < kMaxSignals; ++signal)
    signals[count++] = signal;
#endif
  return count;
}

sigset_t SetOf(const int* signals, int count) {
  sigset_t set;
  sigemptyset(&set);
  for (int i = 0; i < count; ++i) sigaddset(&set, signals[i]);
  return set;
}

void Hold() {
  int signals[kMaxSignals];
  int count = EndingSignals(signals);
  sigset_t all = SetOf(signals, count);
  // Blocked first, so that none slips through while the handlers go in;
  // one that comes meanwhile waits and meets its handler on unblocking.
  if (sigprocmask(SIG_BLOCK, &all, &maskBefore) != 0) return;
  pendingSignal = 0;
  outputDropped = false;
  takenCount = 0;
  for (int i = 0; i < count; ++i) {
    struct sigaction handler = {};
    handler.sa_handler = NoteSignal;
    handler.sa_flags = SA_RESTART;
    sigemptyset(&handler.sa_mask);
    Taken& entry = taken[takenCount];
    if (sigaction(signals[i], &handler, &entry.before) != 0) continue;
    // One the parent ignored stays ignored: it would not end the run. Put
    // back at once, while blocked, it is discarded should it have come.
    if (entry.before.sa_handler == SIG_IGN) {
      sigaction(signals[i], &entry.before, nullptr);
      continue;
    }
    entry.signal = signals[i];
    ++takenCount;
  }
  held = true;
  // A signal the parent blocked stays blocked, and never reaches a handler.
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

// The handlers stay: outside the hold each one gives its signal the usual
// effect at once, so putting every disposition back would cost a system
// call per signal for nothing. Only a signal noted meanwhile needs its own
// back, to take its usual effect now.
void LetGo() {
  int signals[kMaxSignals];
  int count = EndingSignals(signals);
  sigset_t all = SetOf(signals, count);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  held = false;
  if (pendingSignal != 0) {
    for (int i = 0; i < takenCount; ++i)
      if (taken[i].signal == pendingSignal) sigaction(taken[i].signal, &taken[i].before, nullptr);
    // Pending while blocked, it takes its usual effect once the mask from
    // before is back: the same as if it had come now.
    kill(getpid(), pendingSignal);
  }
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

// How select sees `fd` for writing: 1 when it takes bytes, 0 when not (yet),
// -1 on failure. A null `timeout` waits; `mask` is the signal mask during
// the wait, put in place and taken away again with no gap between.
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
  // Blocked while the pending one is asked for and unblocked only inside
  // the wait, so that a signal can come neither unseen before the wait nor
  // without ending it.
  int signals[kMaxSignals];
  int count = EndingSignals(signals);
  sigset_t all = SetOf(signals, count);
  sigprocmask(SIG_BLOCK, &all, nullptr);
  for (;;) {
    // Once an interrupt has come, a reader that is still reading gets a
    // while to make room; a device that takes nothing in that while is one
    // nobody reads, and what is left to write is dropped from here on, so
    // that the report is cut at one place, not left with gaps.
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

void DosHoldInterrupts(bool hold) {
  if (hold == static_cast<bool>(held)) return;
  // A signal may end the program as soon as the hold ends: what it has
  // written so far must be out by then, not lost in the console's buffer.
  FlushConsole();
  if (hold) {
    Hold();
  } else {
    LetGo();
  }
}

bool DosInterruptPending() { return pendingSignal != 0; }
