#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An interrupt while wux holds files, on an outbound of some thousands of
files: what the run deletes after it, what it leaves held, what it reports.

    interrupts.py PATH/TO/wux [ROUNDS]   (or WUX_INTERRUPTS_ROUNDS;
                                          WUX_INTERRUPTS_FILES: outbound size)

ROUNDS rounds for each of SIGINT, SIGTERM, SIGHUP and SIGQUIT and each
moment: during the protect pass (before a hold halfway through it) and
during the sweep (before a delete halfway through it). The run is held up
there by strace (the call found in a trace of an undisturbed run on an
outbound laid out the same way), and the signal is sent to it by kill(2)
from this test, as a user's Ctrl-C or a shutdown would be.

After the run:
- nothing is deleted after the signal: a signal during the protect pass
  leaves every *.WUX (the sweep never starts); one before the N-th delete of
  the sweep lets at most that delete finish;
- every held file is back (no *.WU_ left that was not there before) and no
  named file is lost;
- the report is whole: the banner and every *.WUX left listed once;
- the run then ends as the signal says: killed by it.
"""
import os
import signal
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beside  # noqa: E402
import robust  # noqa: E402

SIGNALS = ["SIGINT", "SIGTERM", "SIGHUP", "SIGQUIT"]
MOMENTS = ["protect", "sweep"]
HOLD = 0.3


def hold_point(calls, moment, rnd):
    """(call, n): a protect rename or a sweep delete halfway through."""
    first_delete = next((i for i, c in enumerate(calls) if c[0] == "unlinkat"), len(calls))
    if moment == "protect":
        holds = [n for i, (name, n, args) in enumerate(calls[:first_delete])
                 if name == "renameat2" and (beside.quoted(args) or "").upper().endswith(".WUX")]
        return "renameat2", middle(holds, rnd)
    return "unlinkat", middle([n for name, n, _ in calls if name == "unlinkat"], rnd)


def middle(numbers, rnd):
    """One of the middle half of the call numbers."""
    return rnd.choice(numbers[len(numbers) // 4:3 * len(numbers) // 4 + 1])


def round_result(program, scratch, job, size):
    sig, moment, seed = job
    number = getattr(signal, sig)
    rnd = beside.seeded(seed * 100 + SIGNALS.index(sig) * 10 + MOMENTS.index(moment))
    work = scratch.folder(f"{sig} {moment} {seed}")
    outbound = beside.random_outbound(rnd, size, flow_count=rnd.randint(1, 2),
                                      named_share=rnd.uniform(0.2, 0.5))
    beside.lay_out(os.path.join(work, "SEEN"), outbound)
    calls = beside.traced_run(program, work, "SEEN", os.path.join(work, "seen-calls.txt"))
    call, n = hold_point(calls, moment, rnd)
    folder = os.path.join(work, "OUT")
    beside.lay_out(folder, outbound)
    run = beside.HeldRun(program, work, "OUT", call, n, HOLD, os.path.join(work, "held-calls.txt"))
    label = f"{sig} {moment} ({call} {n}), {len(outbound.files)} files, round {seed}"
    result = {"deleted after": 0, "held left": 0, "report": 0, "status": 0, "named lost": 0}
    if not run.wait_held():
        status, out, err = run.finish()
        beside.tidy(work, True)
        return label, result, True, [f"never reached {call} {n}: status {status} {err[:200]!r}"]
    in_time = run.still_held()
    os.kill(run.program_pid(), number)
    status, out, err = run.finish()
    after = robust.snapshot(folder)
    problems = []
    deleted = sum(1 for h in outbound.unnamed if h not in after)
    allowed = 0 if moment == "protect" else n
    if deleted > allowed:
        result["deleted after"] = deleted - allowed
        problems.append(f"{deleted - allowed} files deleted after the signal "
                        f"({deleted} in all, {allowed} allowed)")
    named_lost = [h for h in outbound.named if after.get(h) != outbound.files[h]]
    if named_lost:
        result["named lost"] = len(named_lost)
        problems.append(f"{len(named_lost)} named files lost: {named_lost[:4]}")
    left_held = beside.new_held(folder, outbound.files)
    if left_held:
        result["held left"] = len(left_held)
        problems.append(f"{len(left_held)} held files left: {left_held[:4]}")
    report = beside.report_problems(out, "OUT", beside.wux_files(folder))
    if report:
        result["report"] = 1
        problems += report
    if status != -number or err:
        result["status"] = 1
        problems.append(f"status {status}, not death by {sig}; stderr {err[:200]!r}")
    if not in_time:
        problems = []  # the signal came after the run had gone on: not judged
    beside.tidy(work, bool(problems))
    return label, result, in_time, problems


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else beside.rounds_from_env(
        "WUX_INTERRUPTS_ROUNDS", 4)
    size = beside.rounds_from_env("WUX_INTERRUPTS_FILES", 4000)
    started = time.monotonic()
    scratch = robust.Scratch("interrupts")
    jobs = [(g, m, s) for g in SIGNALS for m in MOMENTS for s in range(1, rounds + 1)]
    results = {}

    def work(job):
        results[job] = round_result(program, scratch, job, size)
        return results[job][3]

    failures = robust.parallel(jobs, work)
    scratch.done(bool(failures))
    status = robust.report("interrupts", [(results[j][0], p) for j, p in failures],
                           len(jobs), started)
    print(f"interrupts: {rounds} rounds for each signal and moment, outbounds of {size} files")
    for m in MOMENTS:
        for g in SIGNALS:
            mine = [results[(g, m, s)] for s in range(1, rounds + 1)]
            judged = [r for r in mine if r[2]]
            total = {k: sum(r[1][k] for r in judged) for k in judged[0][1]} if judged else {}
            print(f"  {g:7} during the {m:7}: {len(judged)} rounds: "
                  f"{total.get('deleted after', 0)} files deleted after the signal, "
                  f"{total.get('held left', 0)} held files left, "
                  f"{total.get('named lost', 0)} named lost, "
                  f"{total.get('report', 0)} reports not whole, "
                  f"{total.get('status', 0)} wrong ends"
                  f"{'' if len(judged) == len(mine) else f', {len(mine) - len(judged)} rounds late'}")
    deleted = sum(r[1]["deleted after"] for r in results.values() if r[2])
    print(f"interrupts: {deleted} files deleted after the signal in all")
    return status


if __name__ == "__main__":
    sys.exit(main())
