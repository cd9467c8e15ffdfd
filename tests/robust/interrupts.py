#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An interrupt while the program holds files, on an outbound of some
thousands of files: what the run deletes after it, what it leaves held,
what it reports.

    interrupts.py [--platform unix|windows] PATH/TO/PROGRAM [ROUNDS]
        (or WUX_INTERRUPTS_ROUNDS, WUX_INTERRUPTS_FILES: outbound size;
        under Wine WUX_INTERRUPTS_WINE_ROUNDS, WUX_INTERRUPTS_WINE_FILES)

ROUNDS rounds for each of the platform's interrupts and each moment: during
the protect pass and during the sweep. The platform's runner (wuxtest/runners/)
interrupts the run there: on Unix SIGINT, SIGTERM, SIGHUP and SIGQUIT by
kill(2), as a user's Ctrl-C or a shutdown would, before a protect rename or
a sweep delete halfway through, where strace holds the run up; under Wine a
Ctrl-C (a SIGINT to the process that runs wux.exe), once a share of the
named files are held or a share of the unnamed ones gone.

After the run:
- nothing is deleted after the interrupt: one during the protect pass
  leaves every *.WUX (the sweep never starts); one during the sweep lets at
  most the runner's slack of deletes finish (the delete the run was held
  before; under Wine a few, as the event reaches the program on a thread of
  its own: the figures show how many there were);
- every held file is back (no *.WU_ left that was not there before) and no
  named file is lost;
- the report is whole: the banner and every *.WUX left listed once;
- where the platform tells a run's exit status (Unix), the run then ends as
  the signal says: killed by it.
"""
import argparse
import os
import sys
import time

from wuxtest import beside, report, robust, runners

MOMENTS = ["protect", "sweep"]


def round_result(runner, scratch, job, size):
    sig, moment, seed = job
    names = [name for name, _ in runner.signals]
    number = dict(runner.signals)[sig]
    rnd = beside.seeded(seed * 100 + names.index(sig) * 10 + MOMENTS.index(moment))
    work = scratch.folder(f"{sig} {moment} {seed}")
    outbound = beside.random_outbound(rnd, size, flow_count=rnd.randint(1, 2),
                                      named_share=rnd.uniform(0.2, 0.5))
    folder = os.path.join(work, "OUT")
    beside.lay_out(folder, outbound)
    done = runner.interrupt(work, outbound, number, moment, rnd)
    label = f"{sig} during the {moment}{done.detail}, {len(outbound.files)} files, round {seed}"
    result = {"deleted after": 0, "held left": 0, "report": 0, "status": 0, "named lost": 0}
    if not done.sent:
        beside.tidy(work, True)
        return label, result, False, done.problems
    after = robust.snapshot(folder)
    problems = done.problems
    unnamed = len(outbound.unnamed)
    if moment == "protect" and done.left_at_signal != unnamed:
        problems.append(f"the sweep had begun before the {sig} "
                        f"({unnamed - done.left_at_signal} gone)")
    deleted = done.left_at_signal - sum(1 for h in outbound.unnamed if h in after)
    allowed = 0 if moment == "protect" else runner.sweep_slack
    result["deleted after"] = deleted
    if deleted > allowed:
        problems.append(f"{deleted} files deleted after the {sig} ({allowed} allowed)")
    named_lost, left_held, lost_problems = beside.losses(folder, outbound, after)
    result["named lost"], result["held left"] = len(named_lost), len(left_held)
    problems += lost_problems
    report = beside.report_problems(done.out, done.argument, beside.wux_files(folder))
    if report:
        result["report"] = 1
        problems += report
    if runner.checks_status and (done.status != -number or done.err):
        result["status"] = 1
        problems.append(f"status {done.status}, not death by {sig}; "
                        f"stderr {done.err[:200]!r}")
    if not done.in_time:
        problems = []  # the signal came after the run had gone on: not judged
    beside.tidy(work, bool(problems))
    return label, result, done.in_time, problems


def main():
    parser = argparse.ArgumentParser(description="Interrupts while the program holds files.")
    parser.add_argument("--platform", choices=runners.PLATFORMS, default="unix")
    parser.add_argument("program")
    parser.add_argument("rounds", nargs="?", type=int)
    args = parser.parse_args()
    started = time.monotonic()
    results = {}
    with runners.runner(args.platform, os.path.abspath(args.program)) as runner:
        title = "interrupts" + runner.title
        rounds = args.rounds or beside.rounds_from_env(*runner.interrupt_rounds)
        size = beside.rounds_from_env(*runner.interrupt_files)
        scratch = robust.Scratch("interrupts" + runner.scratch_label)
        signals = [name for name, _ in runner.signals]
        jobs = [(g, m, s) for g in signals for m in MOMENTS for s in range(1, rounds + 1)]

        def work(job):
            results[job] = round_result(runner, scratch, job, size)
            return results[job][3]

        failures = robust.parallel(jobs, work)
    scratch.done(bool(failures))
    status = report(title, [(results[j][0], p) for j, p in failures], len(jobs), started)
    print(f"{title}: {rounds} rounds for each interrupt and moment, outbounds of {size} files")
    for m in MOMENTS:
        for g in signals:
            mine = [results[(g, m, s)] for s in range(1, rounds + 1)]
            judged = [r for r in mine if r[2]]
            total = {k: sum(r[1][k] for r in judged) for k in judged[0][1]} if judged else {}
            print(f"  {g:7} during the {m:7}: {len(judged)} rounds: "
                  f"{total.get('deleted after', 0)} files deleted after it "
                  f"({', '.join(str(r[1]['deleted after']) for r in judged)}), "
                  f"{total.get('held left', 0)} held files left, "
                  f"{total.get('named lost', 0)} named lost, "
                  f"{total.get('report', 0)} reports not whole"
                  f"{', ' + str(total.get('status', 0)) + ' wrong ends' if runner.checks_status else ''}"
                  f"{'' if len(judged) == len(mine) else f', {len(mine) - len(judged)} rounds late'}")
    deleted = sum(r[1]["deleted after"] for r in results.values() if r[2])
    print(f"{title}: {deleted} files deleted after the interrupt in all")
    return status


if __name__ == "__main__":
    sys.exit(main())
