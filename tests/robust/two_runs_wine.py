#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Two runs of wux.exe at once on one outbound under Wine, and the files
they lose.

    two_runs_wine.py PATH/TO/wux.exe [ROUNDS]   (or WUX_TWO_RUNS_WINE_ROUNDS)

As two_runs.py, for the Windows build: each round lays out an outbound of
100 to 1,000 *.WUX files, some named, and starts two runs on it under Wine,
the second after a random offset within the first one's running time. Each
names the outbound its own way: its full path, the path in another letter
case, `OUT` from the folder above, `.` or `..\\OUT` from inside it. In every
other round one run is stopped (SIGSTOP to its process, SIGCONT 50 to 300
ms on). After both: no named file lost, no held file left, and each run's
output the banner and one line for every named file, each once. (Wine's
launcher gives status 0 whatever the program's exit code, so exit codes are
not checked.)

Before the rounds, one case of two names that share no path: a second drive
letter of the prefix (D:, a link in the prefix's dosdevices to the folder
above OUT), so that Z:\\...\\OUT and D:\\OUT are one folder. The first run,
by its Z: path, is stopped while it holds every named file; the second, by
D:\\OUT, is started then and given a while to finish. A second run that does
not wait for the first restores the held files as its own, and the first
one's sweep then deletes them. Then the same with the held files renamed
back by the test itself while the first run is stopped: the run must see
that they are not the files it recorded under those names (they took them
again since), and leave them.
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
import wine  # noqa: E402

SIZES = [100, 300, 1000]
DISTURBANCES = ["none", "stopped"]
RUN_LIMIT = 600


def spellings(work):
    """(label, current folder, argument) ways to name work/OUT."""
    out = os.path.join(work, "OUT")
    return [
        ("full path", work, wine.windows_path(out)),
        ("other case", work, wine.windows_path(out).lower()),
        ("relative", work, "OUT"),
        ("dot", out, "."),
        ("dot-dot", out, "..\\OUT"),
    ]


def stopped_holder_case(program, scratch, env, title, disturb, prepare=lambda work: None):
    """A run by the outbound's Z: path, stopped while it holds every named
    file, and `disturb(work, start)` meanwhile, which returns the further
    runs it started as (argument, process) and what it saw; `prepare(work)`
    comes before the run. (label, named files, named files lost, problems)."""
    rnd = beside.seeded(4242)
    for attempt in range(3):
        work = scratch.folder(f"{title} {attempt}")
        outbound = beside.random_outbound(rnd, 1000, named_share=0.3)
        folder = os.path.join(work, "OUT")
        beside.lay_out(folder, outbound)
        prepare(work)
        label = f"{title}: {len(outbound.named)} named files"
        held = {robust.held_name(n) for n in outbound.named}

        def start(argument):
            return subprocess.Popen(["wine", program, argument], cwd=work, env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    preexec_fn=robust.child_start)
        first_argument = wine.windows_path(folder)
        first = start(first_argument)
        pid = None
        holding = False
        while first.poll() is None:
            pid = pid or wine.program_pid(first, first_argument, work)
            if pid and held <= set(os.listdir(folder)):
                os.kill(pid, signal.SIGSTOP)
                holding = held <= set(os.listdir(folder))
                break
            time.sleep(0.001)
        if not holding:
            # It got past the hold before it was stopped: this layout says
            # nothing. Again, on a fresh one.
            if pid:
                os.kill(pid, signal.SIGCONT)
            first.communicate(timeout=RUN_LIMIT)
            beside.tidy(work, False)
            continue
        others, seen = disturb(work, start)
        os.kill(pid, signal.SIGCONT)
        runs = [(first_argument, first)] + others
        outputs = [p.communicate(timeout=RUN_LIMIT)[0] for _, p in runs]
        lost, _, problems = beside.losses(folder, outbound)
        for (argument, _), out in zip(runs, outputs):
            problems += [f"run by {argument}: {p}" for p in
                         beside.report_problems(out, argument, outbound.named)]
        print(f"{label}: {seen}, {len(lost)} named files lost")
        beside.tidy(work, bool(problems))
        return label, len(outbound.named), len(lost), problems
    return title, 0, 0, ["the first run was never stopped while it held its files"]


def drive_letter_case(program, scratch, env, timing):
    """The second run by D:\\OUT, D: a drive letter of the prefix for the
    folder above OUT."""
    letter = os.path.join(env["WINEPREFIX"], "dosdevices", "d:")

    # Before the first run starts: Wine gives a folder on its Unix drives
    # another volume serial number once a drive letter is added (the letter's
    # own in some states, zero in others), where Windows keeps one serial per
    # volume. Runs of a sysop's machine find its drives in place.
    def add_letter(work):
        if os.path.lexists(letter):
            os.remove(letter)
        os.symlink(work, letter)

    def second_run(work, start):
        second = start("D:\\OUT")
        # The time the second run has to do harm while the first is stopped:
        # many times what a whole run takes. A run that waits for the lock
        # ends only after the first one.
        try:
            second.wait(timeout=10 * timing[1000] + 5)
        except subprocess.TimeoutExpired:
            pass
        seen = "the D: run waited" if second.poll() is None else "the D: run did not wait"
        return [("D:\\OUT", second)], seen
    try:
        return stopped_holder_case(program, scratch, env, "two drive letters", second_run,
                                   add_letter)
    finally:
        if os.path.lexists(letter):
            os.remove(letter)


def restored_case(program, scratch, env):
    """Another process renames every held file back meanwhile, as a run
    that takes no lock would: the same files under the names the stopped
    run recorded, alike in every stamp but their change time."""
    def restore(work, start):
        folder = os.path.join(work, "OUT")
        names = [n for n in os.listdir(folder) if n.upper().endswith(".WU_")]
        for name in names:
            os.rename(os.path.join(folder, name), os.path.join(folder, name[:-1] + (
                "x" if name[-2].islower() else "X")))
        return [], f"{len(names)} held files renamed back beside it"
    return stopped_holder_case(program, scratch, env, "held files restored by another", restore)


def round_result(program, scratch, env, seed, timing):
    rnd = beside.seeded(seed)
    size = rnd.choice(SIZES)
    disturbance = DISTURBANCES[seed % len(DISTURBANCES)]
    work = scratch.folder(f"wine round {seed}")
    outbound = beside.random_outbound(rnd, size)
    folder = os.path.join(work, "OUT")
    beside.lay_out(folder, outbound)
    ways = spellings(work)
    runs = rnd.sample(ways, 2)
    offset = rnd.uniform(0, timing[size])
    disturbed = rnd.randrange(2)
    label = (f"round {seed}: {size} files ({len(outbound.named)} named), {disturbance}, "
             f"{runs[0][0]} then {runs[1][0]}, offset {offset * 1000:.0f} ms")

    def start(way):
        return subprocess.Popen(["wine", program, way[2]], cwd=way[1], env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                preexec_fn=robust.child_start)
    processes = [start(runs[0])]
    time.sleep(offset)
    processes.append(start(runs[1]))
    if disturbance == "stopped":
        time.sleep(rnd.uniform(0, timing[size] / 2))
        pid = wine.program_pid(processes[disturbed], runs[disturbed][2], runs[disturbed][1])
        if pid:
            os.kill(pid, signal.SIGSTOP)
            time.sleep(rnd.uniform(0.05, 0.3))
            os.kill(pid, signal.SIGCONT)
    def output_of(p):
        try:
            return p.communicate(timeout=RUN_LIMIT)[0]
        except subprocess.TimeoutExpired:
            p.kill()
            return None

    # Both at once: the run that has the lock may fill its output pipe while
    # the other one waits for the lock.
    with concurrent.futures.ThreadPoolExecutor(len(processes)) as pool:
        outputs = list(pool.map(output_of, processes))
    lost, _, problems = beside.losses(folder, outbound)
    for way, out in zip(runs, outputs):
        if out is None:
            problems.append(f"run by {way[0]} hung")
            continue
        problems += [f"run by {way[0]}: {p}" for p in
                     beside.report_problems(out, way[2], outbound.named)]
    beside.tidy(work, bool(problems))
    return label, len(outbound.named), len(lost), problems


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else beside.rounds_from_env(
        "WUX_TWO_RUNS_WINE_ROUNDS", 100)
    started = time.monotonic()
    scratch = robust.Scratch("two-runs-wine")
    results = {}
    with wine.prefix() as env:
        timing = {}
        for size in SIZES:
            work = scratch.folder(f"timing {size}")
            beside.lay_out(os.path.join(work, "OUT"), beside.random_outbound(beside.seeded(size), size))
            t = time.monotonic()
            subprocess.run(["wine", program, "OUT"], cwd=work, env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=RUN_LIMIT)
            timing[size] = time.monotonic() - t
        cases = [drive_letter_case(program, scratch, env, timing),
                 restored_case(program, scratch, env)]

        def work(seed):
            results[seed] = round_result(program, scratch, env, seed, timing)
            return results[seed][3]
        failures = robust.parallel(list(range(1, rounds + 1)), work)
    failures = [(results[s][0], p) for s, p in failures]
    failures = [(c[0], c[3]) for c in cases if c[3]] + failures
    scratch.done(bool(failures))
    status = robust.report("two runs under Wine", failures, rounds + len(cases), started)
    beside.print_two_run_rounds("two runs under Wine", results, rounds, timing, DISTURBANCES)
    return status


if __name__ == "__main__":
    sys.exit(main())
