#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Flow files at and past the 4 GiB a DOS file position can reach.

    big_flow_file.py PATH/TO/wux            (the Unix program)
    big_flow_file.py --wine PATH/TO/wux.exe (the Windows program under Wine)

A DOS file position is 32 bits, so the program can read at most the first
4 GiB - 1 bytes of a file. A flow file longer than that is one it cannot
read to its end: the run must end, delete nothing (a line further on may name
any file) and restore what it held, never wrap round to the file's start and
read it again forever. A flow file of exactly 4 GiB - 1 bytes is read whole.

The files are sparse (holes read as NUL bytes), so they cost little disk
space, only the time to read them. A line longer than the string space is
not seen whole and so would leave the run in doubt by itself: a CR every
LINE_BYTES keeps the lines short, at the cost of one block on disk for each.
Each case is a table row: the flow file's size, the lines at its start and
at offsets far into it, and whether the unnamed file goes.
"""
import os
import subprocess
import sys
import tempfile
import time

from wuxtest import summary, verdict

GIB = 1 << 30
NAMED = "00A1FF02.WUX"
UNNAMED = "00A1FF04.WUX"
LATER = "00A1FF05.WUX"   # named only by a line past what a DOS position reaches
# A run reads 4 GiB at most; far less than this unless it loops.
TIMEOUT = 120
# Well below the string space, whatever the run's own strings take of it.
LINE_BYTES = 28 * 1024

# (label, size of the flow file, unnamed files deleted?)
CASES = [
    ("4 GiB - 1 bytes: read whole", 4 * GIB - 1, True),
    ("4 GiB: its last byte is out of reach", 4 * GIB, False),
    ("5 GiB, a named line past 4 GiB", 5 * GIB, False),
]


def lay_out(outbound, size):
    os.makedirs(outbound)
    for name in (NAMED, UNNAMED, LATER):
        with open(os.path.join(outbound, name), "wb") as f:
            f.write(name.encode())
    flow = os.path.join(outbound, "0001000B.CLO")
    with open(flow, "wb") as f:
        for end in range(LINE_BYTES, min(size, 4 * GIB), LINE_BYTES):
            f.seek(end)
            f.write(b"\r")
        f.seek(0)
        f.write(b"^" + NAMED.encode() + b"\r\n")
        if size > 4 * GIB:
            # Beyond reach: only a run that wraps round, or takes the limit
            # for the end of the file, would not know of it.
            f.seek(4 * GIB + 4096)
            f.write(b"\r\n^" + LATER.encode() + b"\r\n")
        f.truncate(size)
    return flow


def unix_runner(program):
    def run(work, outbound):
        return [program, outbound], work
    return run, lambda: None


def wine_runner(program):
    from wuxtest.drivers import windows
    scratch = tempfile.mkdtemp(prefix="wux-limits-wine-")
    wine = windows.Wine(scratch)
    wine.start()

    def run(work, outbound):
        return [wine.wine, program, windows.windows_path(outbound)], work
    run.env = wine.env
    return run, wine.stop


def main():
    args = sys.argv[1:]
    wine = args[:1] == ["--wine"]
    if wine:
        args = args[1:]
    if len(args) != 1:
        raise SystemExit(f"usage: {sys.argv[0]} [--wine] PATH/TO/wux")
    program = os.path.abspath(args[0])
    runner, stop = wine_runner(program) if wine else unix_runner(program)
    env = getattr(runner, "env", None)
    failures = 0
    root = tempfile.mkdtemp(prefix="wux-limits-")
    try:
        for label, size, deletes in CASES:
            work = os.path.join(root, str(size))
            outbound = os.path.join(work, "OUT")
            flow = lay_out(outbound, size)
            argv, cwd = runner(work, outbound)
            started = time.monotonic()
            problems = []
            process = subprocess.Popen(argv, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, start_new_session=True)
            try:
                out, err = process.communicate(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, 9)
                out, err = process.communicate()
                problems.append(f"still running after {TIMEOUT} s: killed")
            seconds = time.monotonic() - started
            left = sorted(os.listdir(outbound))
            if not problems and process.returncode != 0:
                problems.append(f"status {process.returncode}, stderr {err!r}")
            expected = sorted(["0001000B.CLO", NAMED] + ([] if deletes else [UNNAMED, LATER]))
            if left != expected:
                problems.append(f"outbound afterwards {left}, not {expected}")
            for name in (NAMED, LATER, UNNAMED):
                path = os.path.join(outbound, name)
                if os.path.exists(path) and open(path, "rb").read() != name.encode():
                    problems.append(f"{name} changed")
            if os.path.getsize(flow) != size:
                problems.append("the flow file changed")
            failures += verdict(f"{label}: {seconds:.1f} s", problems)
            for name in os.listdir(outbound):
                os.remove(os.path.join(outbound, name))
    finally:
        stop()
        subprocess.run(["rm", "-rf", root])
    return summary("big flow files", len(CASES) - failures, failures)


if __name__ == "__main__":
    sys.exit(main())
