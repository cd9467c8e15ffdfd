#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes single system calls of full runs fail, and checks that wux goes on
silently and never loses a named file.

    faults.py PATH/TO/wux

For each scenario and each way of renaming (as in kill_points.py), one
undisturbed run under strace lists the program's own system calls: those
from main on (the dynamic loader's calls before it are not the program's).
Then every one of them is made to fail once, with each error that the call
can give on a failing or refusing file system, by strace's
`inject=SYSCALL:error=ERRNO:when=N`.

Each such run must exit with status 0, write nothing to standard error,
leave every named file under its name or its held name with its bytes, touch
no file but *.WUX and *.WU_ ones, and make no name but a held or restored
one. Then a new unnamed *.WUX arrives and wux runs again without faults: the
outbound must then be exactly what an undisturbed run leaves.

WUX_FAULTS_SKIP, a comma-separated list of CALL:ERRNO, leaves those faults
out, for a build that cannot tell them (the suite that sets it says why).
"""
import os
import sys
import time

from wuxtest import report, robust
from kill_points import MODES, standing_calls

# The errors each call can give when the disk, the file system or the kernel
# lets the program down. EINVAL for renameat2 is also what a file system
# without RENAME_NOREPLACE answers: it sends the rename down the fallbacks.
ERRORS = {
    "openat": ["EIO", "EACCES", "EMFILE", "ENOMEM", "ENOENT"],
    "newfstatat": ["EIO", "EACCES", "ENOENT", "ENOMEM"],
    "fstat": ["EIO", "ENOMEM"],
    "fcntl": ["EBADF", "EIO"],
    "getdents64": ["EIO", "ENOENT"],
    "close": ["EIO", "EINTR"],
    "read": ["EIO", "EINTR"],
    "lseek": ["EIO", "EINVAL"],
    "write": ["EIO", "ENOSPC", "EPIPE"],
    "renameat2": ["EIO", "EACCES", "EPERM", "ENOSPC", "EROFS", "EXDEV", "EBUSY", "EINVAL"],
    "linkat": ["EIO", "EACCES", "EPERM", "ENOSPC", "EROFS", "EXDEV", "EMLINK"],
    "renameat": ["EIO", "EACCES", "EPERM", "ENOSPC", "EROFS", "EXDEV", "EBUSY"],
    "unlinkat": ["EIO", "EACCES", "EPERM", "EROFS", "EBUSY"],
    "rt_sigprocmask": ["EINVAL"],
    "rt_sigaction": ["EINVAL"],
    "mmap": ["ENOMEM"],
    "munmap": ["EINVAL"],
}
DEFAULT_ERRORS = ["EIO"]
# Calls left alone: the program is gone once exit_group is made; and brk
# reports failure by returning the old break, never -ENOMEM, so an injected
# error would read to libc as a heap that grew.
NEVER_FAILS = {"exit_group", "exit", "brk"}
# ENOENT on an open says the name has gone, which for a flow file the search
# just found may last only a moment (its mailer rewrites it): the run must
# then keep everything. (A listing of an open folder that gets ENOENT cannot
# mean "no such files" either.)


def allowed_names(files):
    names = set(files)
    for n in files:
        if n.upper().endswith(".WUX"):
            names.add(robust.held_name(n))
        if n.upper().endswith(".WU_"):
            names.add(n[:-1] + ("X" if n[-2].isupper() else "x"))
    return names


def main():
    program = robust.program_from_argv()
    started = time.monotonic()
    scratch = robust.Scratch("faults")
    jobs = []
    clean = {}
    per_call = {}
    defaulted = set()
    left_out = set(filter(None, os.environ.get("WUX_FAULTS_SKIP", "").split(",")))
    if left_out:
        print(f"injected faults: left out {sorted(left_out)}")
    for s in robust.SCENARIOS:
        clean[s.name] = robust.clean_end_state(program, scratch, s)
        for mode, injections in MODES.items():
            skip = standing_calls(injections) | NEVER_FAILS
            calls = robust.traced_calls(program, scratch, s, injections)
            start = robust.program_start(calls)
            for name, n in robust.numbered(calls)[start:]:
                if name in skip:
                    continue
                if name not in ERRORS:
                    defaulted.add(name)
                for error in ERRORS.get(name, DEFAULT_ERRORS):
                    if f"{name}:{error}" in left_out:
                        continue
                    jobs.append((s.name, mode, name, n, error))
                    per_call[name] = per_call.get(name, 0) + 1

    def work(job):
        scenario_name, mode, name, n, error = job
        s = robust.scenario(scenario_name)
        injections = MODES[mode] + [f"{name}:error={error}:when={n}"]
        work_dir, outbound, r = robust.injected_run(program, scratch, s,
                                                    f"{mode} {name} {n} {error}", injections)
        problems = []
        if r.returncode != 0:
            problems.append(f"exit status {r.returncode}")
        if r.stderr:
            problems.append(f"wrote to standard error: {r.stderr!r}")
        if not r.stdout.startswith(robust.BANNER) and name != "write":
            problems.append(f"output {r.stdout!r}")
        after = robust.snapshot(outbound)
        lost = robust.lost_files(s, after)
        if lost:
            problems.append(f"named files lost: {lost}")
        strange = sorted(set(after) - allowed_names(s.files))
        if strange:
            problems.append(f"names that no run makes: {strange}")
        touched = sorted(n for n, data in s.files.items()
                         if n.upper()[-4:] not in (".WUX", ".WU_") and after.get(n) != data)
        if touched:
            problems.append(f"changed or gone: {touched}")
        problems += robust.repair_problems(program, work_dir, outbound, s, clean[scenario_name])
        return problems

    print(f"injected faults: {len(jobs)} over {len(robust.SCENARIOS)} scenarios and "
          f"{len(MODES)} ways of renaming (" +
          ", ".join(f"{c} {k}" for k, c in sorted(per_call.items())) + ")")
    if defaulted:
        print(f"calls with no errors listed, made to fail with {DEFAULT_ERRORS}: "
              f"{sorted(defaulted)}")
    failures = robust.parallel(jobs, work)
    scratch.done(bool(failures))
    return report("injected faults", failures, len(jobs), started)


if __name__ == "__main__":
    sys.exit(main())
