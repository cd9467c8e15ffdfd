#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Ctrl-C while wux.exe holds files, under Wine, on an outbound of some
thousands of files.

    interrupts_wine.py PATH/TO/wux.exe [ROUNDS]   (or WUX_INTERRUPTS_WINE_ROUNDS;
                                                  WUX_INTERRUPTS_WINE_FILES: size)

Wine turns a SIGINT sent to the process of a Windows program into a Ctrl-C
event: it runs the program's console control handlers on a thread of their
own, as Windows does. So this test sends SIGINT by kill(2) to the process
that runs wux.exe, at a moment it sees in the outbound (no strace here: a
Wine program's deletes are made by the Wine server):

- during the protect pass: once a share of the named files carry held names,
  with every unnamed file still there;
- during the sweep: once a share of the unnamed files are gone.

After the run: a Ctrl-C during the protect pass leaves every *.WUX (the
sweep never starts); one during the sweep lets at most a few more deletes
finish (the event reaches the program on a thread Wine starts for it, so
SLACK deletes are let through; the figures show how many there were); every
held file is back, no named file is lost, and the report is whole. How the
process then ends is not checked: Wine's launcher gives status 0 for a
program ended by Ctrl-C.
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beside  # noqa: E402
import robust  # noqa: E402
import wine  # noqa: E402

MOMENTS = ["protect", "sweep"]
SLACK = 20
RUN_LIMIT = 600


def counts(folder, unnamed):
    names = set(os.listdir(folder))
    held = sum(1 for n in names if n.upper().endswith(".WU_"))
    return held, sum(1 for h in unnamed if h in names)


def round_result(program, scratch, env, job, size):
    moment, seed = job
    rnd = beside.seeded(seed * 10 + MOMENTS.index(moment))
    work = scratch.folder(f"wine {moment} {seed}")
    outbound = beside.random_outbound(rnd, size, flow_count=rnd.randint(1, 2),
                                      named_share=rnd.uniform(0.2, 0.5))
    folder = os.path.join(work, "OUT")
    beside.lay_out(folder, outbound)
    argument = wine.windows_path(folder)
    named, unnamed = len(outbound.named), len(outbound.unnamed)
    launcher = subprocess.Popen(["wine", program, argument], cwd=work, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=robust.child_start)
    label = f"Ctrl-C during the {moment}, {len(outbound.files)} files, round {seed}"
    result = {"deleted after": 0, "held left": 0, "report": 0, "named lost": 0}
    deadline = time.monotonic() + RUN_LIMIT
    sent, left_at_signal = False, unnamed
    while launcher.poll() is None and time.monotonic() < deadline:
        held, left = counts(folder, outbound.unnamed)
        due = (held >= max(1, named // 3) if moment == "protect"
               else left <= unnamed - max(1, unnamed // 3))
        if due:
            pid = wine.program_pid(launcher, argument)
            if pid is None:
                break
            left_at_signal = counts(folder, outbound.unnamed)[1]
            os.kill(pid, signal.SIGINT)
            sent = True
            break
        time.sleep(0.002)
    try:
        out, err = launcher.communicate(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        launcher.kill()
        out, err = launcher.communicate()
        return label, result, False, ["hung"]
    if not sent:
        beside.tidy(work, True)
        return label, result, False, [f"no Ctrl-C sent: the run ended first ({launcher.returncode})"]
    after = robust.snapshot(folder)
    problems = []
    if moment == "protect" and left_at_signal != unnamed:
        problems.append(f"the sweep had begun before the Ctrl-C ({unnamed - left_at_signal} gone)")
    left_after = sum(1 for h in outbound.unnamed if h in after)
    deleted_after = left_at_signal - left_after
    allowed = 0 if moment == "protect" else SLACK
    result["deleted after"] = deleted_after
    if deleted_after > allowed:
        problems.append(f"{deleted_after} files deleted after the Ctrl-C ({allowed} allowed)")
    named_lost, left_held, lost_problems = beside.losses(folder, outbound, after)
    result["named lost"], result["held left"] = len(named_lost), len(left_held)
    problems += lost_problems
    report = beside.report_problems(out, argument, beside.wux_files(folder))
    if report:
        result["report"] = 1
        problems += report
    beside.tidy(work, bool(problems))
    return label, result, True, problems


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else beside.rounds_from_env(
        "WUX_INTERRUPTS_WINE_ROUNDS", 3)
    size = beside.rounds_from_env("WUX_INTERRUPTS_WINE_FILES", 3000)
    started = time.monotonic()
    scratch = robust.Scratch("interrupts-wine")
    jobs = [(m, s) for m in MOMENTS for s in range(1, rounds + 1)]
    results = {}
    with wine.prefix() as env:

        def work(job):
            results[job] = round_result(program, scratch, env, job, size)
            return results[job][3]

        failures = robust.parallel(jobs, work)
    scratch.done(bool(failures))
    status = robust.report("interrupts under Wine", [(results[j][0], p) for j, p in failures],
                           len(jobs), started)
    print(f"interrupts under Wine: {rounds} rounds for each moment, outbounds of {size} files")
    for m in MOMENTS:
        mine = [results[(m, s)] for s in range(1, rounds + 1)]
        judged = [r for r in mine if r[2]]
        print(f"  Ctrl-C during the {m:7}: {len(judged)} rounds: "
              f"{sum(r[1]['deleted after'] for r in judged)} files deleted after it "
              f"({', '.join(str(r[1]['deleted after']) for r in judged)}), "
              f"{sum(r[1]['held left'] for r in judged)} held files left, "
              f"{sum(r[1]['named lost'] for r in judged)} named lost, "
              f"{sum(r[1]['report'] for r in judged)} reports not whole")
    return status


if __name__ == "__main__":
    sys.exit(main())
