#!/usr/bin/env python3
"""Termination signals inside and outside the window in which wux holds
them back.

    signals.py PATH/TO/wux

The window runs from the first protect rename until the restore is done
(the two rt_sigprocmask calls of a full run). strace's
`inject=SYSCALL:signal=SIG:when=N` sends a signal as the program enters its
N-th call of that name; each of SIGINT, SIGTERM, SIGHUP and SIGQUIT is sent
at every call of a full run, and at every call of the runs that never open
the window (usage, nothing to process, no flow file):

- inside the window, the run still finishes its sweep and restore (the
  outbound is exactly what an undisturbed run leaves, no held file), and
  then dies of that signal before it reports anything;
- before the window, it dies at once, with the outbound untouched;
- after it, it dies at once, with the outbound as an undisturbed run left it;
- with the signal ignored, or blocked, by the parent, the run goes on to its
  end and exits 0, as it would anywhere outside the window;
- a real kill(2) from another process, while the first protect rename is
  held up by strace's delay_exit, also waits for the restore.
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import robust  # noqa: E402

SIGNALS = ["SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"]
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
    let_go = next(i for i in marks if i > block)
    return block, let_go


def main():
    program = robust.program_from_argv()
    started = time.monotonic()
    scratch = robust.Scratch("signals")
    jobs = []
    expect = {}
    # Full runs: every call from main on, each signal.
    for name in FULL_RUNS:
        s = robust.scenario(name)
        expect[name] = (s.files, undisturbed(program, scratch, s.files, "OUT"))
        calls = robust.traced_calls(program, scratch, s, relative=True)
        start = robust.program_start(calls)
        block, let_go = window(calls)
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

        argv = ["strace", "-qq", "-o", "/dev/null", "-e", f"inject={call}:signal={sig}:when={n}",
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
            if after != clean_after:
                problems.append(f"held back, the run did not finish its restore: {sorted(after)}")
            if r.stdout != robust.BANNER:
                problems.append(f"reported after the window: {r.stdout!r}")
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
                "inject=renameat2:delay_exit=1500000:when=1", program, "OUT"]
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
        if robust.snapshot(outbound) != clean_after:
            problems.append("the run did not finish its restore")
        if out != robust.BANNER or err:
            problems.append(f"output {out!r}, stderr {err!r}")
        return problems

    counts = {}
    for job in jobs:
        key = f"{job[0]} {job[2]}" + (f" ({job[7]} by the parent)" if job[7] else "")
        counts[key] = counts.get(key, 0) + 1
    print(f"signals: {len(jobs)} runs (" + ", ".join(f"{k}: {c}" for k, c in counts.items()) + ")")
    failures = robust.parallel(jobs, lambda j: external(j) if j[0] == "external" else work(j))
    scratch.done(bool(failures))
    return robust.report("signals", failures, len(jobs), started)


if __name__ == "__main__":
    sys.exit(main())
