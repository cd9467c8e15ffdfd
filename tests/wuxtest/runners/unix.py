# SPDX-License-Identifier: MIT
"""dist/wux run natively: strace holds a run up or slows it, kill(2) sends
the signals, and a run's exit status is judged."""
import contextlib
import os
import signal
import subprocess
import time

from wuxtest import beside, robust


class Runner:
    title = ""
    scratch_label = ""
    # Two runs
    two_runs_rounds = ("WUX_TWO_RUNS_ROUNDS", 400)
    sizes = [100, 300, 1000, 2000, 3000]
    disturbances = ["none", "held", "slowed", "stopped"]
    # A stop comes within the first run's whole running time.
    stop_within = 1.0
    # Interrupts
    interrupt_rounds = ("WUX_INTERRUPTS_ROUNDS", 4)
    interrupt_files = ("WUX_INTERRUPTS_FILES", 4000)
    signals = [("SIGINT", signal.SIGINT), ("SIGTERM", signal.SIGTERM),
               ("SIGHUP", signal.SIGHUP), ("SIGQUIT", signal.SIGQUIT)]
    # A run held before a delete of its sweep may finish that delete.
    sweep_slack = 1
    checks_status = True
    hold = 0.3
    # A blocked report
    outputs = ("pipe", "terminal", "late reader", "full pipe")
    # The run counts as waiting in a write after this many looks in a row
    # that find it asleep with nothing more written, within these seconds.
    blocked_looks = 2
    blocked_wait = robust.TIMEOUT
    # A write of the banner into a full pipe waits whole (POSIX: a write of
    # at most PIPE_BUF bytes into a pipe is one).
    small_writes_whole = True

    def __init__(self, program):
        self.program = program

    @classmethod
    @contextlib.contextmanager
    def started(cls, program):
        yield cls(program)

    def lay_out(self, work, outbound):
        """work/OUT, and the link to it that a spelling names."""
        beside.lay_out(os.path.join(work, "OUT"), outbound)
        os.symlink("OUT", os.path.join(work, "LINK"))

    def spellings(self, work):
        """(label, current folder, argument) ways to name work/OUT."""
        return [
            ("full path", work, os.path.join(work, "OUT")),
            ("relative", work, "OUT"),
            ("link", work, os.path.join(work, "LINK")),
            ("dot", os.path.join(work, "OUT"), "."),
            ("other case", work, os.path.join(work, "out")),
            ("dot-dot", os.path.join(work, "OUT"), os.path.join("..", "OUT")),
        ]

    def disturbance_injections(self, disturbance, rnd, outbound):
        """strace's injections for a run held up or slowed; None for none."""
        held_calls = len(outbound.named)
        if disturbance == "held":
            call = rnd.choice(["renameat2", "unlinkat"])
            count = held_calls * 2 if call == "renameat2" else max(1, len(outbound.unnamed))
            return [f"{call}:delay_enter={rnd.randint(50, 400) * 1000}"
                    f":when={rnd.randint(1, count)}"]
        if disturbance == "slowed":
            n = rnd.randint(1, max(1, held_calls))
            return [f"renameat2:delay_enter=300:when={n}+", "unlinkat:delay_enter=300:when=1+"]
        return None

    def argument_for(self, work):
        """How a run from `work` names work/OUT."""
        return "OUT"

    def start(self, cwd, argument, injections=None, stdout=subprocess.PIPE):
        argv = [self.program, argument]
        if injections:
            argv = ["strace", "-qq", "-o", "/dev/null"] + sum(
                (["-e", "inject=" + i] for i in injections), []) + argv
        return subprocess.Popen(argv, cwd=cwd, stdout=stdout, stderr=subprocess.PIPE,
                                preexec_fn=robust.child_start)

    def program_pid(self, process, cwd, argument):
        """The process that runs the program (started without strace)."""
        return process.pid if process.poll() is None else None

    def asleep(self, process, queued):
        """Whether the program's process sleeps, as in a write that waits."""
        with open(f"/proc/{process.pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "S"

    def kill(self, process, cwd, argument):
        process.kill()
        process.wait()

    def finish(self, process):
        return beside.finish(process)

    def seconds_of_run(self, work, argument):
        t = time.monotonic()
        robust.run([self.program, argument], work, timeout=beside.RUN_LIMIT)
        return time.monotonic() - t

    def further_cases(self, scratch, timing):
        return []

    def interrupt(self, work, outbound, sig, moment, rnd):
        """Runs the program on work/OUT, held up by strace before a protect
        rename or a sweep delete halfway through (the call found in a trace
        of an undisturbed run on an outbound laid out the same way), and
        sends it the signal there by kill(2), as a user's Ctrl-C or a
        shutdown would."""
        beside.lay_out(os.path.join(work, "SEEN"), outbound)
        calls = beside.traced_run(self.program, work, "SEEN", os.path.join(work, "seen-calls.txt"))
        call, n = hold_point(calls, moment, rnd)
        run = beside.HeldRun(self.program, work, "OUT", call, n, self.hold,
                             os.path.join(work, "held-calls.txt"))
        done = Interrupted(f" ({call} {n})", "OUT")
        if not run.wait_held():
            status, _, err = run.finish()
            done.problems.append(f"never reached {call} {n}: status {status} {err[:200]!r}")
            return done
        # Held before its n-th delete, the run has made the n - 1 before it
        # (the undisturbed trace's deletes are those of the unnamed files).
        done.left_at_signal = len(outbound.unnamed) - (n - 1 if call == "unlinkat" else 0)
        done.in_time = run.still_held()
        try:
            os.kill(run.program_pid(), sig)
            done.sent = True
        except (IndexError, ProcessLookupError):
            # The hold was over and the run ended before the signal: a
            # round too late to judge.
            done.in_time = False
        done.status, done.out, done.err = run.finish()
        return done


class Interrupted:
    """What the runner saw of an interrupted run: whether the signal was
    sent, and in time (the run still where it was to be interrupted); the
    unnamed files still there when it was sent; the run's end."""

    def __init__(self, detail, argument):
        self.detail, self.argument = detail, argument
        self.sent, self.in_time, self.left_at_signal = False, False, None
        self.status, self.out, self.err = None, b"", b""
        self.problems = []


def present(folder, names):
    there = set(os.listdir(folder))
    return sum(1 for n in names if n in there)


def hold_point(calls, moment, rnd):
    """(call, n): a protect rename or a sweep delete halfway through."""
    first_delete = next((i for i, c in enumerate(calls) if c[0] == "unlinkat"), len(calls))
    if moment == "protect":
        holds = [n for name, n, args in calls[:first_delete]
                 if name == "renameat2" and (beside.quoted(args) or "").upper().endswith(".WUX")]
        return "renameat2", middle(holds, rnd)
    return "unlinkat", middle([n for name, n, _ in calls if name == "unlinkat"], rnd)


def middle(numbers, rnd):
    """One of the middle half of the call numbers."""
    return rnd.choice(numbers[len(numbers) // 4:3 * len(numbers) // 4 + 1])
