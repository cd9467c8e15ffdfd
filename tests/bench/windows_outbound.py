#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times dist/wux.exe under Wine on large outbounds and prints the figures.

    tests/bench/windows_outbound.py [--program dist/wux.exe] [--sizes 100,1000,10000]
                                    [--json FILE]

`make bench-windows` runs it and keeps the figures (--json) for BENCHMARKS.md.
Start-up is measured first, as the median of five runs on an empty outbound,
so that the cost per file can be given net of it.

Each outbound holds N *.WUX files and N/100 flow files that together name
half of them. The program makes a constant number of Win32 calls per file,
but under Wine a look-up of a name that does not exist (the held name
before a rename, MoveFileExA's own check of its target) reads the whole
folder to rule out every letter case, so beyond a few thousand files the
figures grow with the square of N; Windows finds names in an index. Wine's
own start-up (tens of milliseconds) is part of every figure.
"""
import argparse
import datetime
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

import layout  # noqa: E402
from drivers import windows  # noqa: E402


def fill_outbound(folder, count):
    os.makedirs(folder)
    names = [f"{i:08X}.WUX" for i in range(count)]
    for name in names:
        with open(os.path.join(folder, name), "wb") as h:
            h.write(b"x")
    flows = max(1, count // 100)
    named = names[::2]
    for f in range(flows):
        lines = "".join(f"^C:\\OUT\\{n}\r\n" for n in named[f::flows])
        with open(os.path.join(folder, f"{f:08X}.CLO"), "wb") as h:
            h.write(lines.encode())
    return len(named)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="dist/wux.exe")
    parser.add_argument("--sizes", default="100,1000,10000")
    parser.add_argument("--json", help="write the figures here too")
    args = parser.parse_args()

    scratch = tempfile.mkdtemp(prefix="wux-bench-windows-")
    wine = windows.Wine(scratch)
    launcher = windows.build_launcher(scratch)
    wine.start()
    try:
        program = os.path.join(wine.drive_c, "wux.exe")
        subprocess.run(["cp", args.program, program], check=True)
        env = dict(wine.env, WUX_PROGRAM="C:\\wux.exe", WUX_COMMAND_LINE="wux C:\\OUT",
                   WUX_STDERR=windows.windows_path(os.path.join(scratch, "stderr.txt")))
        def timed():
            start = time.monotonic()
            run = subprocess.run([wine.wine, launcher], env=env, stdout=subprocess.PIPE,
                                 stderr=subprocess.DEVNULL, check=True)
            return time.monotonic() - start, run.stdout

        outbound = os.path.join(wine.drive_c, "OUT")
        os.makedirs(outbound)
        startup_runs = 5
        startup = statistics.median(timed()[0] for _ in range(startup_runs))
        layout.remove_tree(outbound)
        print(f"start-up on an empty outbound: {startup * 1000:.0f} ms")
        print(f"{'WUX files':>10} {'kept':>6} {'seconds':>8} {'ms per file':>12} {'net':>8}")
        rows = []
        for size in (int(s) for s in args.sizes.split(",")):
            kept = fill_outbound(outbound, size)
            elapsed, output = timed()
            listed = output.count(b" still in outbound")
            if listed != kept:
                raise SystemExit(f"{size} files: {listed} listed, {kept} expected")
            print(f"{size:>10} {kept:>6} {elapsed:>8.2f} {1000 * elapsed / size:>12.2f} "
                  f"{1000 * (elapsed - startup) / size:>8.2f}", flush=True)
            rows.append({"size": size, "kept": kept, "seconds": elapsed})
            layout.remove_tree(outbound)
        if args.json:
            with open(args.json, "w") as out:
                json.dump({"rows": rows, "startup": startup, "startup_runs": startup_runs,
                           "date": datetime.date.today().isoformat(),
                           "fs": "under " + os.path.dirname(scratch)}, out, indent=1)
    finally:
        wine.stop()
        layout.remove_tree(scratch)


if __name__ == "__main__":
    main()
