#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs wux over and over while another process keeps changing the same
outbound, and checks that no file named before and after is ever lost.

    concurrency.py PATH/TO/wux [ROUNDS] [SECONDS]

Each round has an outbound of its own with flow files that name some *.WUX
files. A changer process (this script with --change) keeps creating,
renaming and deleting files of its own (*.WUX, *.WU_, *.PKT, *.TMP and flow
files, in either letter case), and appending lines to the flow files: lines
that name its own files, lines that name the files named from the start, and
lines of noise. Meanwhile wux runs on the outbound again and again. Every run
must end within its time limit with status 0 and nothing on standard error,
and after every run each file named from the start (it stays named: lines
are only ever added) must be there under its name with its bytes.
"""
import os
import random
import subprocess
import sys
import time

from wuxtest import report, robust

NAMED = {f"00A1FF{i:02X}.WUX": f"named file {i}".encode() for i in range(2, 10)}
START = {
    "0001000A.CLO": b"".join(b"^%s\r\n" % n.encode() for n in list(NAMED)[:4]),
    "0001000B.CLO": b"".join(b"#%s\r\n" % n.encode() for n in list(NAMED)[4:]),
    "0001000C.CLO": b"",
    **NAMED,
    **{f"0BAD{i:04X}.WUX": b"unnamed" for i in range(6)},
}
RUN_LIMIT = 20  # seconds one run may take before it counts as hung


def changer(outbound, seed, seconds):
    """Changes the outbound until the time is up; prints how many changes."""
    rnd = random.Random(seed)
    extensions = ["WUX", "WU_", "PKT", "TMP", "wux", "wu_"]
    own = lambda: "7C%06d.%s" % (rnd.randrange(60), rnd.choice(extensions))  # noqa: E731
    own_flows = ["7C%06d.CLO" % i for i in range(4)]
    flows = ["0001000A.CLO", "0001000B.CLO", "0001000C.CLO"]
    changes = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        op = rnd.randrange(7)
        try:
            if op == 0:
                with open(os.path.join(outbound, own()), "wb") as f:
                    f.write(b"own %d" % changes)
            elif op == 1:
                os.rename(os.path.join(outbound, own()), os.path.join(outbound, own()))
            elif op == 2:
                os.unlink(os.path.join(outbound, own()))
            elif op == 3:
                line = rnd.choice([
                    b"^%s\r\n" % own().encode(),
                    b"^%s\r\n" % rnd.choice(list(NAMED)).encode(),
                    b"~noise %d .WU\r\n" % changes,
                    b"^7C0000",  # a line cut short, finished by the next append
                ])
                with open(os.path.join(outbound, rnd.choice(flows)), "ab") as f:
                    f.write(line)
            elif op == 4:
                with open(os.path.join(outbound, rnd.choice(own_flows)), "wb") as f:
                    f.write(b"^%s\r\n^%s\r\n" % (own().encode(), own().encode()))
            elif op == 5:
                os.unlink(os.path.join(outbound, rnd.choice(own_flows)))
            else:
                os.rename(os.path.join(outbound, rnd.choice(own_flows)),
                          os.path.join(outbound, rnd.choice(own_flows)))
            changes += 1
        except FileNotFoundError:
            pass
    print(changes)


def round_problems(program, scratch, seed, seconds):
    work = scratch.folder(f"round {seed}")
    outbound = os.path.join(work, "OUT")
    robust.lay_out(outbound, START)
    change = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--change", outbound,
                               str(seed), str(seconds)], stdout=subprocess.PIPE)
    problems = []
    runs = 0
    while change.poll() is None and len(problems) < 5:
        try:
            r = robust.run([program, outbound], work, timeout=RUN_LIMIT)
        except subprocess.TimeoutExpired:
            problems.append(f"run {runs} hung for {RUN_LIMIT} s")
            break
        runs += 1
        if r.returncode != 0 or r.stderr:
            problems.append(f"run {runs}: status {r.returncode}, stderr {r.stderr!r}")
        for name, data in NAMED.items():
            try:
                with open(os.path.join(outbound, name), "rb") as f:
                    here = f.read()
            except FileNotFoundError:
                here = None
            if here != data:
                held = os.path.exists(os.path.join(outbound, robust.held_name(name)))
                problems.append(f"run {runs}: named {name} is "
                                + ("left held" if held else "lost" if here is None else "changed"))
    change.kill() if change.poll() is None else None
    changes = int(change.communicate()[0] or 0)
    return runs, changes, problems


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "--change":
        changer(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
        return 0
    program = robust.program_from_argv() if len(sys.argv) == 2 else os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 3
    started = time.monotonic()
    scratch = robust.Scratch("concurrency")
    totals = {"runs": 0, "changes": 0}

    def work(seed):
        runs, changes, problems = round_problems(program, scratch, seed, seconds)
        totals["runs"] += runs
        totals["changes"] += changes
        return problems

    failures = robust.parallel(list(range(1, rounds + 1)), work)
    print(f"concurrency: {rounds} rounds of {seconds:g} s, {totals['runs']} runs of wux "
          f"against {totals['changes']} changes")
    scratch.done(bool(failures))
    return report("concurrency rounds", [(f"round {s}", p) for s, p in failures],
                         rounds, started)


if __name__ == "__main__":
    sys.exit(main())
