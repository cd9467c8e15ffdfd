#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes single system calls of the restore fail, and checks that every held
file is back when the run ends.

    restore_faults.py PATH/TO/wux

A held file is missing to the mailer under its queued name, so a failure
that passes (a folder read that fails once, memory short for a moment, a
rename refused once) must not leave one held until the next run. For each
scenario and each way of renaming (as in kill_points.py), one undisturbed
run under strace lists the calls; the restore is every call after the
sweep's last delete up to the last call on a held name. Each of those calls
is made to fail once, with each error faults.py gives that call. The run
must exit 0, write nothing to standard error, lose no named file, and leave
no *.WU_ file but one that stood there before the run beside its *.WUX twin.
"""
import sys
import time

from wuxtest import report, robust
from faults import DEFAULT_ERRORS, ERRORS, NEVER_FAILS
from kill_points import MODES, standing_calls


def restore_calls(scenario, calls):
    """The numbered calls of the restore: after the last delete of an
    unnamed file, up to the last call that names a held file."""
    unnamed = {n for n in scenario.files if n.upper().endswith(".WUX") and n not in scenario.named}
    numbered = robust.numbered(calls)
    deletes = [i for i, (name, args) in enumerate(calls)
               if name == "unlinkat" and any(f'"{n}"' in args for n in unnamed)]
    on_held = [i for i, (_, args) in enumerate(calls) if '.WU_"' in args.upper()]
    # Where no file could be held (the last way of renaming, which cannot
    # refuse an existing name, is never used to hold one), nothing is swept
    # and nothing is restored.
    if not deletes or not on_held or on_held[-1] < deletes[-1]:
        return []
    return numbered[deletes[-1] + 1:on_held[-1] + 1]


def main():
    program = robust.program_from_argv()
    started = time.monotonic()
    scratch = robust.Scratch("restore")
    jobs = []
    for s in robust.SCENARIOS:
        for mode, injections in MODES.items():
            skip = standing_calls(injections) | NEVER_FAILS
            calls = robust.traced_calls(program, scratch, s, injections)
            for name, n in restore_calls(s, calls):
                if name in skip:
                    continue
                for error in ERRORS.get(name, DEFAULT_ERRORS):
                    jobs.append((s.name, mode, name, n, error))

    def work(job):
        scenario_name, mode, name, n, error = job
        s = robust.scenario(scenario_name)
        injections = MODES[mode] + [f"{name}:error={error}:when={n}"]
        _, outbound, r = robust.injected_run(program, scratch, s,
                                             f"{mode} {name} {n} {error}", injections)
        problems = []
        if r.returncode != 0 or r.stderr:
            problems.append(f"status {r.returncode}, stderr {r.stderr!r}")
        after = robust.snapshot(outbound)
        lost = robust.lost_files(s, after)
        if lost:
            problems.append(f"named files lost: {lost}")
        held = sorted(n for n in after if n.upper().endswith(".WU_") and n not in s.files)
        if held:
            problems.append(f"left held: {held}")
        return problems

    print(f"restore faults: {len(jobs)} over {len(robust.SCENARIOS)} scenarios and "
          f"{len(MODES)} ways of renaming")
    failures = robust.parallel(jobs, work)
    scratch.done(bool(failures))
    return report("restore faults", failures, len(jobs), started)


if __name__ == "__main__":
    sys.exit(main())
