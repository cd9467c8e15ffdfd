#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Kills wux at every system call of a full run, and checks that no named
file is lost and that the next run repairs the outbound.

    kill_points.py PATH/TO/wux

For each scenario and each way of renaming, one undisturbed run under strace
lists the run's system calls. Then, for every call, a fresh copy of the
outbound is run with strace's `inject=SYSCALL:signal=SIGKILL:when=N`, which
kills the program as it enters the N-th call of that name, before the call
takes effect. A kill at the entry of each call in turn is a kill after each
call before it, so together they are every point of the run.

After each kill every named file must still be there, under its name or its
held name, with its bytes. Then a new unnamed *.WUX arrives (a run restores
held files only when it has something to sweep) and wux runs again: the
outbound must then be exactly what undisturbed runs leave.

The ways of renaming: renameat2 with RENAME_NOREPLACE; the fallback through a
hard link, when renameat2 is refused with EINVAL; and the last fallback, a
check and a plain rename, when hard links are refused too. A call that is
always refused in a mode changes nothing there, so a kill at it is the same
point as a kill at the next call, and it is not counted twice. Nor is the
first execve: strace makes it itself to start the program, before any
injection can apply. How often libc grows the heap (brk, mmap) depends on
where the address space is laid out, so a kill at one of those calls may
find the run already over; the run is then checked as an undisturbed one.
"""
import sys
import time

from wuxtest import report, robust

MODES = {
    "renameat2": [],
    "link fallback": ["renameat2:error=EINVAL"],
    "check fallback": ["renameat2:error=EINVAL", "linkat:error=EPERM"],
}


LAYOUT_DEPENDENT = {"brk", "mmap", "munmap"}


def standing_calls(injections):
    return {i.split(":")[0] for i in injections} | {"execve"}


def main():
    program = robust.program_from_argv()
    started = time.monotonic()
    scratch = robust.Scratch("kill")
    jobs = []
    clean = {}
    per_mode = {}
    for s in robust.SCENARIOS:
        clean[s.name] = robust.clean_end_state(program, scratch, s)
        for mode, injections in MODES.items():
            skip = standing_calls(injections)
            calls = robust.traced_calls(program, scratch, s, injections)
            points = [(name, n) for name, n in robust.numbered(calls) if name not in skip]
            per_mode[mode] = per_mode.get(mode, 0) + len(points)
            jobs += [(s.name, mode, name, n) for name, n in points]

    def work(job):
        scenario_name, mode, name, n = job
        s = robust.scenario(scenario_name)
        injections = MODES[mode] + [f"{name}:signal=SIGKILL:when={n}"]
        work_dir, outbound, r = robust.injected_run(program, scratch, s, f"{mode} {name} {n}",
                                                    injections)
        problems = []
        if r.returncode != -9 and not (name in LAYOUT_DEPENDENT and r.returncode == 0):
            problems.append(f"not killed: status {r.returncode}, stderr {r.stderr!r}")
        lost = robust.lost_files(s, robust.snapshot(outbound))
        if lost:
            problems.append(f"named files lost by the kill: {lost}")
        problems += robust.repair_problems(program, work_dir, outbound, s, clean[scenario_name])
        return problems

    print(f"kill points: {len(jobs)} over {len(robust.SCENARIOS)} scenarios ("
          + ", ".join(f"{m}: {c}" for m, c in per_mode.items()) + ")")
    failures = robust.parallel(jobs, work)
    scratch.done(bool(failures))
    return report("kill points", failures, len(jobs), started)


if __name__ == "__main__":
    sys.exit(main())
