#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A mailer that replaces a flow file while wux runs, by a file of the same
size renamed onto it (the safe way to rewrite a flow file), with a time that
DOS shows as the old one's; and whether the run sees the change.

    replaced_flow.py PATH/TO/wux [ROUNDS]   (or WUX_REPLACED_FLOW_ROUNDS)

The run is held up by strace right after the protect pass closed the flow
file, before it looks at the flow files again; meanwhile the mailer writes a
new flow file, one byte for byte as long, that names another file, already
there and named by nothing so far, gives it a time and renames it onto the
old one. The run must read the new flow file before its sweep, so that the
file it names is kept. The times, one case each:

- the same time as the old file's, to the nanosecond;
- one second later, in the same two-second step of a DOS time;
- both files dated before 1980 at different times, which DOS shows as one.
"""
import os
import sys
import time

from wuxtest import beside, report, robust
import queued_writer

FLOW = "0001000A.CLO"
OLD_FLOW = b"^0000000N.WUX\r\n"
NEW_FLOW = b"^0000000M.WUX\r\n"  # as long as the old one
FILES = {
    FLOW: OLD_FLOW,
    "0000000N.WUX": b"named by the old flow file",
    "0000000M.WUX": b"named by the new flow file",
    "0000000U.WUX": b"named by neither",
}
EVEN_SECOND = 1700000000  # a DOS time keeps seconds in steps of two
CASES = [
    # (what, the old flow file's time, the new one's), in nanoseconds
    ("the same time", EVEN_SECOND * 10**9 + 123456789, EVEN_SECOND * 10**9 + 123456789),
    ("the same two-second step", EVEN_SECOND * 10**9, (EVEN_SECOND + 1) * 10**9),
    ("both before 1980", 100000000 * 10**9, 200000000 * 10**9),
]
HOLD = 0.5


def outbound():
    return beside.Outbound(FILES, ["0000000N.WUX", "0000000M.WUX"], ["0000000U.WUX"], [FLOW])


def round_result(program, scratch, case, seed):
    what, old_time, new_time = case
    work = scratch.folder(f"{what} {seed}")
    layout = outbound()
    seen = os.path.join(work, "SEEN")
    beside.lay_out(seen, layout)
    os.utime(os.path.join(seen, FLOW), ns=(old_time, old_time))
    calls = beside.traced_run(program, work, "SEEN", os.path.join(work, "seen-calls.txt"))
    call, n, _ = queued_writer.hold_point(calls, "after protect", FLOW, [FLOW], None)
    folder = os.path.join(work, "OUT")
    beside.lay_out(folder, layout)
    os.utime(os.path.join(folder, FLOW), ns=(old_time, old_time))
    run = beside.HeldRun(program, work, "OUT", call, n, HOLD, os.path.join(work, "held-calls.txt"))
    if not run.wait_held():
        status, _, err = run.finish()
        return False, False, [f"never reached {call} {n}: status {status} {err[:200]!r}"]
    temporary = os.path.join(folder, "flow.tmp")
    with open(temporary, "wb") as f:
        f.write(NEW_FLOW)
    os.utime(temporary, ns=(new_time, new_time))
    os.rename(temporary, os.path.join(folder, FLOW))
    in_time = run.still_held()
    status, out, err = run.finish()
    after = robust.snapshot(folder)
    lost, _, problems = beside.losses(folder, layout, after)
    if "0000000U.WUX" in after:
        problems.append("the file nothing names was kept")
    if status != 0 or err:
        problems.append(f"status {status}, stderr {err[:200]!r}")
    problems += beside.report_problems(out, "OUT", beside.wux_files(folder))
    if not in_time:
        problems = []  # the mailer was not done while the run was held: not judged
    beside.tidy(work, bool(problems))
    return in_time, bool(lost), problems


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else beside.rounds_from_env(
        "WUX_REPLACED_FLOW_ROUNDS", 3)
    started = time.monotonic()
    scratch = robust.Scratch("replaced-flow")
    jobs = [(case, seed) for case in CASES for seed in range(1, rounds + 1)]
    results = {}

    def work(job):
        results[job] = round_result(program, scratch, *job)
        return results[job][2]

    failures = robust.parallel(jobs, work)
    scratch.done(bool(failures))
    status = report("replaced flow file", [(f"{c[0]}, round {s}", p) for (c, s), p in failures],
                           len(jobs), started)
    for case in CASES:
        mine = [results[(case, s)] for s in range(1, rounds + 1)]
        judged = [r for r in mine if r[0]]
        print(f"  {case[0]:24}: a named file lost in {sum(1 for r in judged if r[1])} of "
              f"{len(judged)} rounds"
              f"{'' if len(judged) == len(mine) else f', {len(mine) - len(judged)} rounds late'}")
    return status


if __name__ == "__main__":
    sys.exit(main())
