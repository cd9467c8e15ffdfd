#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Two runs of wux at once on one outbound, round after round, and the files
they lose.

    two_runs.py PATH/TO/wux [ROUNDS]      (or WUX_TWO_RUNS_ROUNDS)

Each round lays out an outbound of 100 to 3,000 *.WUX files, some named by
flow files, and starts two runs on it, the second after a random offset
within the first one's running time. Each run names the outbound its own
way: its full path, a symbolic link to it, `.` from inside it, the path with
another letter case of the outbound's folder, or a path through `..`. One of
the two may be disturbed:

- held up: under strace, stopped for 50 to 400 ms before one chosen rename
  or delete (`inject=SYSCALL:delay_enter=USEC:when=N`);
- slowed: under strace, every rename and delete from a chosen one on held
  up a little (`when=N+`), so its window stays open long;
- stopped: SIGSTOP at a random moment of its run, SIGCONT 50 to 300 ms on;
- or not at all (both run as fast as they can).

After both have ended: every named file must be there under its name with
its bytes, no held file (*.WU_) may be left that was not there before, both
must exit 0 with nothing on standard error, and each run's output must be a
whole report: the banner and one line for every named file, each once.
One run per outbound at a time makes all of that hold; two runs whose holds,
sweeps and restores interleave lose named files.
"""
import concurrent.futures
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beside  # noqa: E402
import robust  # noqa: E402

SIZES = [100, 300, 1000, 2000, 3000]
DISTURBANCES = ["none", "held", "slowed", "stopped"]


def spellings(work):
    """(label, current folder, argument) ways to name work/OUT."""
    return [
        ("full path", work, os.path.join(work, "OUT")),
        ("relative", work, "OUT"),
        ("link", work, os.path.join(work, "LINK")),
        ("dot", os.path.join(work, "OUT"), "."),
        ("other case", work, os.path.join(work, "out")),
        ("dot-dot", os.path.join(work, "OUT"), os.path.join("..", "OUT")),
    ]


def start(program, cwd, argument, strace=None):
    argv = [program, argument]
    if strace:
        argv = ["strace", "-qq", "-o", "/dev/null"] + sum((["-e", "inject=" + i] for i in strace),
                                                           []) + argv
    return subprocess.Popen(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=robust.child_start)


def finish(process):
    try:
        out, err = process.communicate(timeout=beside.RUN_LIMIT)
        return process.returncode, out, err
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        return "hung", out, err


def plain_seconds(program, scratch, size):
    """How long an undisturbed run over an outbound of that size takes."""
    work = scratch.folder(f"timing {size}")
    outbound = beside.random_outbound(beside.seeded(size), size)
    beside.lay_out(os.path.join(work, "OUT"), outbound)
    t = time.monotonic()
    robust.run([program, "OUT"], work, timeout=beside.RUN_LIMIT)
    return time.monotonic() - t


def round_result(program, scratch, seed, timing):
    rnd = beside.seeded(seed)
    size = rnd.choice(SIZES)
    disturbance = DISTURBANCES[seed % len(DISTURBANCES)]
    work = scratch.folder(f"round {seed}")
    outbound = beside.random_outbound(rnd, size)
    folder = os.path.join(work, "OUT")
    beside.lay_out(folder, outbound)
    os.symlink("OUT", os.path.join(work, "LINK"))
    ways = spellings(work)
    first_way = rnd.choice(ways)
    second_way = rnd.choice([w for w in ways if w != first_way])
    runs = [first_way, second_way]
    disturbed = rnd.randrange(2)
    strace = [None, None]
    held_calls = len(outbound.named)
    if disturbance == "held":
        call = rnd.choice(["renameat2", "unlinkat"])
        count = held_calls * 2 if call == "renameat2" else max(1, len(outbound.unnamed))
        strace[disturbed] = [f"{call}:delay_enter={rnd.randint(50, 400) * 1000}"
                             f":when={rnd.randint(1, count)}"]
    elif disturbance == "slowed":
        n = rnd.randint(1, max(1, held_calls))
        strace[disturbed] = [f"renameat2:delay_enter=300:when={n}+",
                             f"unlinkat:delay_enter=300:when=1+"]
    # The second run starts within the first one's running time.
    first_time = timing[size] * (1 if strace[0] is None else 8)
    offset = rnd.uniform(0, first_time)
    label = (f"round {seed}: {size} files ({len(outbound.named)} named), {disturbance} "
             f"{'first' if disturbed == 0 else 'second'}, {first_way[0]} then {second_way[0]}, "
             f"offset {offset * 1000:.1f} ms")
    processes = [start(program, first_way[1], first_way[2], strace[0])]
    time.sleep(offset)
    processes.append(start(program, second_way[1], second_way[2], strace[1]))
    if disturbance == "stopped":
        time.sleep(rnd.uniform(0, timing[size]))
        target = processes[disturbed]
        if target.poll() is None:
            target.send_signal(signal.SIGSTOP)
            time.sleep(rnd.uniform(0.05, 0.3))
            target.send_signal(signal.SIGCONT)
    # Both at once: the run that has the lock may fill its output pipe while
    # the other one waits for the lock.
    with concurrent.futures.ThreadPoolExecutor(len(processes)) as pool:
        results = list(pool.map(finish, processes))
    lost, _, problems = beside.losses(folder, outbound)
    for (way, (status, out, err)) in zip(runs, results):
        if status != 0 or err:
            problems.append(f"run by {way[0]}: status {status}, stderr {err[:200]!r}")
        problems += [f"run by {way[0]}: {p}" for p in
                     beside.report_problems(out, way[2], outbound.named)]
    beside.tidy(work, bool(problems))
    return label, len(outbound.named), len(lost), problems


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else beside.rounds_from_env(
        "WUX_TWO_RUNS_ROUNDS", 400)
    started = time.monotonic()
    scratch = robust.Scratch("two-runs")
    timing = {size: plain_seconds(program, scratch, size) for size in SIZES}
    results = {}

    def work(seed):
        label, named, lost, problems = round_result(program, scratch, seed, timing)
        results[seed] = (label, named, lost, problems)
        return problems

    failures = robust.parallel(list(range(1, rounds + 1)), work)
    scratch.done(bool(failures))
    status = robust.report("two runs", [(results[s][0], p) for s, p in failures], rounds, started)
    beside.print_two_run_rounds("two runs", results, rounds, timing, DISTURBANCES)
    return status


if __name__ == "__main__":
    sys.exit(main())
