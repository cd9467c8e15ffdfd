#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Two runs of the program at once on one outbound, round after round, and
the files they lose.

    two_runs.py [--platform unix|windows] PATH/TO/PROGRAM [ROUNDS]
        (or WUX_TWO_RUNS_ROUNDS; under Wine WUX_TWO_RUNS_WINE_ROUNDS)

The platform's runner (wuxtest/runners/) starts the program: dist/wux natively,
dist/wux.exe under Wine in a prefix of its own. Each round lays out an
outbound of some hundred to some thousand *.WUX files, some named by flow
files, and starts two runs on it, the second after a random offset within
the first one's running time. Each run names the outbound its own way: its
full path, `OUT` from the folder above, `.` from inside it, the path with
another letter case of the outbound's folder, a path through `..`, and on
Unix a symbolic link to it. One of the two may be disturbed:

- held up (Unix): under strace, stopped for 50 to 400 ms before one chosen
  rename or delete (`inject=SYSCALL:delay_enter=USEC:when=N`);
- slowed (Unix): under strace, every rename and delete from a chosen one on
  held up a little (`when=N+`), so its window stays open long;
- stopped: SIGSTOP to its process at a random moment of its run, SIGCONT 50
  to 300 ms on;
- or not at all (both run as fast as they can).

After both have ended: every named file must be there under its name with
its bytes, no held file (*.WU_) may be left that was not there before, each
run's output must be a whole report (the banner and one line for every
named file, each once), and where the platform tells a run's exit status,
both must exit 0 with nothing on standard error. One run per outbound at a
time makes all of that hold; two runs whose holds, sweeps and restores
interleave lose named files.

Under Wine, before the rounds, the runner's further cases: one of two names
that share no path (a second drive letter of the prefix for the folder above
OUT, so that Z:\\...\\OUT and D:\\OUT are one folder), and one of held files
renamed back by another process; in both the first run is stopped while it
holds every named file.
"""
import argparse
import concurrent.futures
import os
import signal
import sys
import time

from wuxtest import beside, report, robust, runners


def plain_seconds(runner, scratch, size):
    """How long an undisturbed run over an outbound of that size takes."""
    work = scratch.folder(f"timing {size}")
    beside.lay_out(os.path.join(work, "OUT"), beside.random_outbound(beside.seeded(size), size))
    return runner.seconds_of_run(work, "OUT")


def round_result(runner, scratch, seed, timing):
    rnd = beside.seeded(seed)
    size = rnd.choice(runner.sizes)
    disturbance = runner.disturbances[seed % len(runner.disturbances)]
    work = scratch.folder(f"round {seed}")
    outbound = beside.random_outbound(rnd, size)
    folder = os.path.join(work, "OUT")
    runner.lay_out(work, outbound)
    ways = runner.spellings(work)
    first_way = rnd.choice(ways)
    second_way = rnd.choice([w for w in ways if w != first_way])
    runs = [first_way, second_way]
    disturbed = rnd.randrange(2)
    injections = [None, None]
    injections[disturbed] = runner.disturbance_injections(disturbance, rnd, outbound)
    # The second run starts within the first one's running time.
    first_time = timing[size] * (1 if injections[0] is None else 8)
    offset = rnd.uniform(0, first_time)
    label = (f"round {seed}: {size} files ({len(outbound.named)} named), {disturbance} "
             f"{'first' if disturbed == 0 else 'second'}, {first_way[0]} then {second_way[0]}, "
             f"offset {offset * 1000:.1f} ms")
    processes = [runner.start(first_way[1], first_way[2], injections[0])]
    time.sleep(offset)
    processes.append(runner.start(second_way[1], second_way[2], injections[1]))
    if disturbance == "stopped":
        time.sleep(rnd.uniform(0, timing[size] * runner.stop_within))
        pid = runner.program_pid(processes[disturbed], runs[disturbed][1], runs[disturbed][2])
        if pid:
            os.kill(pid, signal.SIGSTOP)
            time.sleep(rnd.uniform(0.05, 0.3))
            os.kill(pid, signal.SIGCONT)
    # Both at once: the run that has the lock may fill its output pipe while
    # the other one waits for the lock.
    with concurrent.futures.ThreadPoolExecutor(len(processes)) as pool:
        results = list(pool.map(runner.finish, processes))
    lost, _, problems = beside.losses(folder, outbound)
    for (way, (status, out, err)) in zip(runs, results):
        if status is None:
            problems.append(f"run by {way[0]} hung")
            continue
        if runner.checks_status and (status != 0 or err):
            problems.append(f"run by {way[0]}: status {status}, stderr {err[:200]!r}")
        problems += [f"run by {way[0]}: {p}" for p in
                     beside.report_problems(out, way[2], outbound.named)]
    beside.tidy(work, bool(problems))
    return label, len(outbound.named), len(lost), problems


def main():
    parser = argparse.ArgumentParser(description="Two runs at once on one outbound.")
    parser.add_argument("--platform", choices=runners.PLATFORMS, default="unix")
    parser.add_argument("program")
    parser.add_argument("rounds", nargs="?", type=int)
    args = parser.parse_args()
    started = time.monotonic()
    results = {}
    with runners.runner(args.platform, os.path.abspath(args.program)) as runner:
        title = "two runs" + runner.title
        rounds = args.rounds or beside.rounds_from_env(*runner.two_runs_rounds)
        scratch = robust.Scratch("two-runs" + runner.scratch_label)
        timing = {size: plain_seconds(runner, scratch, size) for size in runner.sizes}
        cases = runner.further_cases(scratch, timing)

        def work(seed):
            results[seed] = round_result(runner, scratch, seed, timing)
            return results[seed][3]

        failures = robust.parallel(list(range(1, rounds + 1)), work)
    failures = [(c[0], c[3]) for c in cases if c[3]] + [(results[s][0], p) for s, p in failures]
    scratch.done(bool(failures))
    status = report(title, failures, rounds + len(cases), started)
    beside.print_two_run_rounds(title, results, rounds, timing, runner.disturbances)
    return status


if __name__ == "__main__":
    sys.exit(main())
