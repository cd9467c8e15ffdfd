#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Signals that end a process, inside and outside the window in which wux
holds them back.

    signals.py PATH/TO/wux

The window runs from before the first protect rename until the restore is
done: from the first rt_sigprocmask(SIG_BLOCK) of a full run to its last
rt_sigprocmask. strace's `inject=SYSCALL:signal=SIG:when=N` sends a signal as
the program enters its N-th call of that name; each signal of SIGNALS (every
catchable one whose default action ends the process and that no fault of the
program raises) is sent at every call of a full run, and at every call of
the runs that never open the window (usage, nothing to process, no flow
file):

- inside the window, the run still restores every held file (no held file
  is left, every named file is there; the unnamed ones are gone, or, with a
  run that stops deleting on an interrupt, some may be left) and then dies of
  that signal where it lets signals go: before its report when it lets them
  go before reporting, after it when it reports first (the undisturbed
  trace tells which), and then the report lists every *.WUX it left, once;
- before the window, it dies at once, with the outbound untouched;
- after it, it dies at once, with the outbound as an undisturbed run left it;
- with the signal ignored, or blocked, by the parent, the run goes on to its
  end and exits 0, as it would anywhere outside the window;
- a real kill(2) from another process, while the first protect rename (or
  the hard link it is made by) is held up by strace's delay_exit, also waits
  for the restore;
- with writes limited to 0 bytes (ulimit -f 0) and the output going to a
  file, every write fails and the run goes on to its end and exits 0, with
  the outbound as an undisturbed run leaves it (SIGXFSZ does not end it).

The test first puts every signal back to its default action and unblocks
all of them, for itself and so for every child: the job that starts it may
ignore or block some (a shell's background job ignores SIGINT), and the
program keeps a signal ignored by its parent ignored.
"""
import os
import resource
import signal
import subprocess
import sys
import time

from wuxtest import report, robust

SIGNALS = ["SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT", "SIGXCPU", "SIGUSR1", "SIGUSR2", "SIGALRM",
           "SIGVTALRM", "SIGPROF", "SIGIO", "SIGPWR", "SIGABRT", "SIGRTMIN", "SIGRTMAX"]
# The calls by which a run changes the outbound.
CHANGES = {"unlinkat", "renameat2", "renameat", "linkat"}
FULL_RUNS = ["two flow files", "lower-case host names"]
# Runs that never hold signals back: (label, argument or None, files).
OTHER_RUNS = [
    ("usage", None, {"00A1FF02.WUX": b"x"}),
    ("nothing to process", "OUT", {"0001000A.CLO": b"^00A1FF02.WUX\r\n"}),
    ("no flow file", "OUT", {"00A1FF02.WUX": b"x", "00A1FF03.WUX": b"y"}),
]


def undisturbed(program, scratch, files, argument):
    work = scratch.folder("undisturbed")
    robust.lay_out(os.path.join(work, "OUT"), files)
    r = robust.run([program] + ([argument] if argument else []), work)
    return r.stdout, robust.snapshot(os.path.join(work, "OUT"))


def window(calls):
    marks = [i for i, (name, args) in enumerate(calls) if name == "rt_sigprocmask"]
    block = next(i for i in marks if calls[i][1].startswith("SIG_BLOCK"))
    return block, marks[-1]


def reported_before_let_go(calls, let_go):
    """True when the undisturbed run writes nothing after it lets signals go."""
    return not any(name == "write" and args.startswith("1,") for name, args in calls[let_go:])


def default_signals():
    """Every signal back to its default action and unblocked."""
    for number in range(1, signal.NSIG):
        if number in (signal.SIGKILL, signal.SIGSTOP):
            continue
        try:
            signal.signal(number, signal.SIG_DFL)
        except (OSError, ValueError):
            pass  # one the C library keeps for itself
    signal.pthread_sigmask(signal.SIG_SETMASK, [])


def limit_writes():
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, resource.RLIM_INFINITY))


def restored(after, files, clean_after):
    """Problems unless the outbound lies between what an undisturbed run
    leaves and what it held before: no held file left, nothing changed."""
    problems = []
    if any(after.get(name) != data for name, data in clean_after.items()):
        problems.append(f"a file an undisturbed run keeps is missing or changed: {sorted(after)}")
    if any(files.get(name) != data for name, data in after.items()):
        problems.append(f"a file that was not there, or changed: {sorted(after)}")
    return problems


def whole_report(output, after, argument):
    """True when `output` is the banner and then one report line for every
    *.WUX that the run left in the outbound, in any order."""
    if not output.startswith(robust.BANNER):
        return False
    expected = sorted(f"{argument.upper()}\\{name.upper()} still in outbound\r\n".encode()
                      for name in after if name.upper().endswith(".WUX"))
    return sorted(output[len(robust.BANNER):].splitlines(keepends=True)) == expected


def main():
    program = robust.program_from_argv()
    default_signals()
    started = time.monotonic()
    scratch = robust.Scratch("signals")
    jobs = []
    expect = {}
    report_first = {}
    first_hold = {}
    # Full runs: every call from main on, each signal.
    for name in FULL_RUNS:
        s = robust.scenario(name)
        expect[name] = (s.files, undisturbed(program, scratch, s.files, "OUT"))
        calls = robust.traced_calls(program, scratch, s, relative=True)
        start = robust.program_start(calls)
        block, let_go = window(calls)
        report_first[name] = reported_before_let_go(calls, let_go)
        # The call by which the first hold renames: renameat2, or linkat for a
        # layer that renames by a hard link; before it, the same call puts
        # each flow file's busy flag in place.
        flags = sum(1 for n in s.files if n.upper().endswith(".CLO"))
        first_hold[name] = (next(c for c, _ in calls[block:] if c in CHANGES), flags + 1)
        for i, (call, n) in enumerate(robust.numbered(calls)):
            if i < start or call == "exit_group":
                continue
            # A signal sent as the program enters a call is delivered as the
            # call returns: one sent at the hold is held back, one sent at
            # the let-go takes effect there.
            where = "before" if i < block else "inside" if i <= let_go else "after"
            for sig in SIGNALS:
                jobs.append(("full", name, where, call, n, sig, "OUT", None))
        for sig in SIGNALS:
            inside = robust.numbered(calls)[block + 1]
            for parent in ("ignored", "blocked"):
                jobs.append(("full", name, "inside", *inside, sig, "OUT", parent))
    for label, argument, files in OTHER_RUNS:
        expect[label] = (files, undisturbed(program, scratch, files, argument))
        work = scratch.folder("trace " + label)
        robust.lay_out(os.path.join(work, "OUT"), files)
        trace = os.path.join(work, "trace")
        robust.run(["strace", "-qq", "-o", trace, program] + ([argument] if argument else []), work)
        calls = robust.read_trace(trace)
        if any(c == "rt_sigprocmask" for c, _ in calls):
            raise SystemExit(f"{label}: the run holds signals back")
        # Where the run changes the outbound: a signal before the first change
        # finds it untouched, one after the last finds it as an undisturbed
        # run leaves it.
        changes = [i for i, (c, _) in enumerate(calls) if c in CHANGES]
        first_change = changes[0] if changes else len(calls)
        last_change = changes[-1] if changes else -1
        for i, (call, n) in enumerate(robust.numbered(calls)):
            if i >= robust.program_start(calls) and call != "exit_group":
                where = "before" if i < first_change else "after" if i > last_change else "outside"
                for sig in SIGNALS:
                    jobs.append(("other", label, where, call, n, sig, argument, None))

    def work(job):
        kind, name, where, call, n, sig, argument, parent = job
        files, (clean_out, clean_after) = expect[name]
        work_dir = scratch.folder(f"{name} {call} {n} {sig}")
        outbound = os.path.join(work_dir, "OUT")
        robust.lay_out(outbound, files)
        number = getattr(signal, sig)

        def parent_setup():
            if parent == "ignored":
                signal.signal(number, signal.SIG_IGN)
            elif parent == "blocked":
                signal.pthread_sigmask(signal.SIG_BLOCK, {number})

        argv = ["strace", "-qq", "-o", "/dev/null", "-e", f"inject={call}:signal={number}:when={n}",
                program] + ([argument] if argument else [])
        r = robust.run(argv, work_dir, preexec=parent_setup)
        after = robust.snapshot(outbound)
        problems = []
        if r.stderr:
            problems.append(f"wrote to standard error: {r.stderr!r}")
        if parent:
            if r.returncode != 0 or r.stdout != clean_out or after != clean_after:
                problems.append(f"with {sig} {parent} by the parent: status {r.returncode}, "
                                f"output {r.stdout!r}")
            return problems
        if r.returncode != -number:
            problems.append(f"status {r.returncode}, not death by {sig}")
        if where == "inside":
            problems += restored(after, files, clean_after)
            if report_first[name]:
                # It stops deleting when the signal comes, so its report is of
                # what it left: every *.WUX there, once each.
                if not whole_report(r.stdout, after, argument):
                    problems.append(f"died elsewhere than where signals are let go, or its "
                                    f"report is not whole: {r.stdout!r}")
                return problems
            if r.stdout != robust.BANNER:
                problems.append(f"died elsewhere than where signals are let go: {r.stdout!r}")
        elif where == "before":
            # Before its first change the program dies with nothing done.
            if after != files:
                problems.append(f"died late: the outbound changed: {sorted(after)}")
        elif where == "after":
            if after != clean_after:
                problems.append(f"the outbound differs from an undisturbed run: {sorted(after)}")
        if not clean_out.startswith(r.stdout):
            problems.append(f"output {r.stdout!r} is not the start of {clean_out!r}")
        return problems

    jobs += [("external", name, "inside", "kill(2)", 1, sig, "OUT", None)
             for name in FULL_RUNS for sig in SIGNALS]

    def external(job):
        _, name, _, _, _, sig, _, _ = job
        files, (_, clean_after) = expect[name]
        s = robust.scenario(name)
        work_dir = scratch.folder(f"external {name} {sig}")
        outbound = os.path.join(work_dir, "OUT")
        robust.lay_out(outbound, files)
        argv = ["strace", "-qq", "-o", "/dev/null", "-e",
                "inject={}:delay_exit=1500000:when={}".format(*first_hold[name]), program, "OUT"]
        tracer = subprocess.Popen(argv, cwd=work_dir, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, preexec_fn=robust.child_start)
        held = [robust.held_name(n) for n in s.named]
        deadline = time.monotonic() + 20
        while not any(os.path.exists(os.path.join(outbound, h)) for h in held):
            if time.monotonic() > deadline or tracer.poll() is not None:
                tracer.kill()
                return ["the first protect rename never showed"]
            time.sleep(0.005)
        with open(f"/proc/{tracer.pid}/task/{tracer.pid}/children") as f:
            child = int(f.read().split()[0])
        os.kill(child, getattr(signal, sig))
        out, err = tracer.communicate(timeout=60)
        problems = []
        if tracer.returncode != -getattr(signal, sig):
            problems.append(f"status {tracer.returncode}, not death by {sig}")
        after = robust.snapshot(outbound)
        problems += restored(after, files, clean_after)
        whole = whole_report(out, after, "OUT") if report_first[name] else out == robust.BANNER
        if not whole or err:
            problems.append(f"output {out!r}, stderr {err!r}")
        return problems

    jobs += [("write limit", name, "all", "", 0, "SIGXFSZ", argument, None)
             for name, argument in [(n, "OUT") for n in FULL_RUNS] + [(l, a) for l, a, _ in OTHER_RUNS]]

    def write_limit(job):
        _, name, _, _, _, _, argument, _ = job
        files, (_, clean_after) = expect[name]
        work_dir = scratch.folder(f"write limit {name}")
        outbound = os.path.join(work_dir, "OUT")
        robust.lay_out(outbound, files)
        output = os.path.join(work_dir, "output")
        with open(output, "wb") as out:
            r = subprocess.run([program] + ([argument] if argument else []), cwd=work_dir,
                               stdout=out, stderr=subprocess.PIPE, timeout=robust.TIMEOUT,
                               preexec_fn=lambda: (robust.no_core_dumps(), limit_writes()))
        problems = []
        if r.returncode != 0 or r.stderr:
            problems.append(f"status {r.returncode}, stderr {r.stderr!r}")
        if robust.snapshot(outbound) != clean_after:
            problems.append(f"the outbound differs from an undisturbed run: "
                            f"{sorted(robust.snapshot(outbound))}")
        if os.path.getsize(output) != 0:
            problems.append("wrote past the limit")
        return problems

    kinds = {"external": external, "write limit": write_limit}
    counts = {}
    for job in jobs:
        key = f"{job[0]} {job[2]}" + (f" ({job[7]} by the parent)" if job[7] else "")
        counts[key] = counts.get(key, 0) + 1
    print(f"signals: {len(jobs)} runs (" + ", ".join(f"{k}: {c}" for k, c in counts.items()) + ")")
    failures = robust.parallel(jobs, lambda j: kinds.get(j[0], work)(j))
    scratch.done(bool(failures))
    return report("signals", failures, len(jobs), started)


if __name__ == "__main__":
    sys.exit(main())
