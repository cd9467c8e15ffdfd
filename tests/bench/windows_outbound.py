#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times dist/wux.exe under Wine on large outbounds and prints the figures.

    tests/bench/windows_outbound.py [--program dist/wux.exe] [--sizes 100,1000,10000]
                                    [--json FILE] [--no-floor] [--ops COUNT]
                                    [--count-calls] [--build-dir build/windows]

`make bench-windows` runs it and keeps the figures (--json) for BENCHMARKS.md.
Start-up is measured first, as the median of five runs on an empty outbound,
so that the cost per file can be given net of it. --sizes takes commas or
blanks between the sizes.

Each outbound holds N *.WUX files and N/100 flow files that together name
half of them. Beside the program runs its floor, tests/bench/wine_floor.cpp
(built here with the same mingw-w64 compiler): only the file operations a run
needs (six walks of the folder, each flow file read, one MoveFileExA per hold
and per restore, one DeleteFileA per deleted file) and none of the layer's
checks, timed the same way (--no-floor leaves it out). --ops COUNT (0: none)
then times each kind of Win32 call on its own at every size, COUNT calls
each, in a process already started: what Wine costs per call against the
size of the folder. Under Wine a name that does not exist (a held name before
the hold, the name a restore gives back) is looked for by reading the whole
folder to rule out every letter case, so such calls grow with the folder;
Windows finds names in an index. Wine's own start-up (tens of milliseconds)
is part of every figure.

--count-calls builds the program once more with every Win32 file call of the
layer counted by kind (tests/platform/win32/call_counts.cpp, linked against
the objects of `make win` in --build-dir) and prints the counts of one run at
every size.
"""
import argparse
import datetime
import glob
import json
import os
import statistics
import subprocess
import tempfile
import time

from wuxtest import layout
from wuxtest.drivers import windows

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


MINGW_CXX = "x86_64-w64-mingw32-g++-posix"
OUTBOUND = "C:\\OUT"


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


def build_floor(scratch):
    floor = os.path.join(scratch, "wine_floor.exe")
    subprocess.run([MINGW_CXX, "-std=c++17", "-O2", "-static", "-o", floor,
                    os.path.join(HERE, "wine_floor.cpp")], check=True)
    return floor


def build_counting(scratch, build_dir):
    """The program with its Win32 calls counted, from the objects of `make win`."""
    core = sorted(glob.glob(os.path.join(build_dir, "CMakeFiles", "wux_core.dir", "**", "*.obj"),
                            recursive=True))
    layer = os.path.join(build_dir, "libwux_win32.a")
    if not core or not os.path.exists(layer):
        raise SystemExit(f"--count-calls: no objects of `make win` in {build_dir}")
    program = os.path.join(scratch, "wux_counted.exe")
    subprocess.run([MINGW_CXX, "-std=c++17", "-O2", "-static", "-DWIN32_LEAN_AND_MEAN", "-DNOMINMAX",
                    "-I", os.path.join(ROOT, "platform", "win32"), "-o", program,
                    os.path.join(ROOT, "tests", "platform", "win32", "call_counts.cpp"),
                    *core, layer], check=True)
    return program


def parse_sizes(text):
    return [int(s) for s in text.replace(",", " ").split()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", default="dist/wux.exe")
    parser.add_argument("--sizes", default="100,1000,10000")
    parser.add_argument("--json", help="write the figures here too")
    parser.add_argument("--no-floor", action="store_true", help="time the program only")
    parser.add_argument("--ops", type=int, default=200,
                        help="calls of each kind timed on their own at every size (0: none)")
    parser.add_argument("--count-calls", action="store_true",
                        help="count the layer's Win32 calls of one run at every size")
    parser.add_argument("--build-dir", default="build/windows",
                        help="the objects of `make win`, for --count-calls")
    args = parser.parse_args()
    sizes = parse_sizes(args.sizes)

    scratch = tempfile.mkdtemp(prefix="wux-bench-windows-")
    wine = windows.Wine(scratch)
    launcher = windows.build_launcher(scratch)
    floor = None if args.no_floor and args.ops == 0 else build_floor(scratch)
    counted = build_counting(scratch, args.build_dir) if args.count_calls else None
    wine.start()
    try:
        subprocess.run(["cp", args.program, os.path.join(wine.drive_c, "wux.exe")], check=True)
        if floor:
            subprocess.run(["cp", floor, os.path.join(wine.drive_c, "wine_floor.exe")], check=True)
        if counted:
            subprocess.run(["cp", counted, os.path.join(wine.drive_c, "wux_counted.exe")], check=True)
        errors = os.path.join(scratch, "stderr.txt")

        def run(program, command_line):
            env = dict(wine.env, WUX_PROGRAM="C:\\" + program, WUX_COMMAND_LINE=command_line,
                       WUX_STDERR=windows.windows_path(errors))
            start = time.monotonic()
            done = subprocess.run([wine.wine, launcher], env=env, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, check=True)
            elapsed = time.monotonic() - start
            with open(errors, "rb") as e:
                return elapsed, done.stdout, e.read().decode(errors="replace")

        def wux():
            return run("wux.exe", "wux " + OUTBOUND)

        def floor_run():
            return run("wine_floor.exe", f"wine_floor run {OUTBOUND}\\")

        outbound = os.path.join(wine.drive_c, "OUT")
        os.makedirs(outbound)
        startup_runs = 5
        startup = statistics.median(wux()[0] for _ in range(startup_runs))
        floor_startup = None
        if floor and not args.no_floor:
            floor_startup = statistics.median(floor_run()[0] for _ in range(startup_runs))
        layout.remove_tree(outbound)
        print(f"start-up on an empty outbound: wux {startup * 1000:.0f} ms"
              + (f", floor {floor_startup * 1000:.0f} ms" if floor_startup is not None else ""))

        def timed(size, runner, what):
            kept = fill_outbound(outbound, size)
            elapsed, output, steps = runner()
            listed = output.count(b" still in outbound")
            layout.remove_tree(outbound)
            if listed != kept:
                raise SystemExit(f"{what}, {size} files: {listed} listed, {kept} expected")
            return kept, elapsed, steps

        header = f"{'WUX files':>10} {'kept':>6} {'seconds':>8} {'ms per file':>12} {'net':>8}"
        if floor_startup is not None:
            header += f" {'floor s':>8} {'floor net':>10} {'layer net':>10}"
        print(header)
        rows = []
        floor_steps = {}
        for size in sizes:
            kept, elapsed, _ = timed(size, wux, "wux")
            net = 1000 * (elapsed - startup) / size
            line = f"{size:>10} {kept:>6} {elapsed:>8.2f} {1000 * elapsed / size:>12.2f} {net:>8.2f}"
            row = {"size": size, "kept": kept, "seconds": elapsed}
            if floor_startup is not None:
                _, floor_elapsed, steps = timed(size, floor_run, "floor")
                floor_net = 1000 * (floor_elapsed - floor_startup) / size
                line += f" {floor_elapsed:>8.2f} {floor_net:>10.2f} {net - floor_net:>10.2f}"
                row["floor_seconds"] = floor_elapsed
                floor_steps[size] = steps
            print(line, flush=True)
            rows.append(row)

        for size, steps in floor_steps.items():
            print(f"\nthe floor's steps at {size} files:\n{steps.rstrip()}")

        ops = {}
        if args.ops > 0:
            for size in sizes:
                fill_outbound(outbound, size)
                count = min(args.ops, size)
                _, output, _ = run("wine_floor.exe", f"wine_floor ops {OUTBOUND}\\ {size} {count}")
                layout.remove_tree(outbound)
                ops[size] = {}
                for text in output.decode().splitlines():
                    kind, micros, failed = text.split("\t")
                    ops[size][kind] = float(micros)
                    if int(failed):
                        print(f"ops at {size}: {failed} of {count} calls of '{kind}' went otherwise")
            kinds = list(ops[sizes[0]])
            print(f"\nmicroseconds per call under Wine, in a folder of N *.WUX files "
                  f"(and N/100 *.CLO):\n{'':<52}" + "".join(f"{size:>10}" for size in sizes))
            for kind in kinds:
                print(f"{kind:<52}" + "".join(f"{ops[size][kind]:>10.1f}" for size in sizes))

        calls = {}
        if counted:
            for size in sizes:
                fill_outbound(outbound, size)
                _, _, counts = run("wux_counted.exe", "wux " + OUTBOUND)
                layout.remove_tree(outbound)
                calls[size] = {}
                for text in counts.splitlines():
                    number, _, kind = text.partition("\t")
                    if number.isdigit():
                        calls[size][kind] = int(number)
            kinds = sorted({kind for c in calls.values() for kind in c})
            print(f"\nthe layer's Win32 calls in one run, by kind:\n{'':<52}"
                  + "".join(f"{size:>10}" for size in sizes))
            for kind in kinds:
                print(f"{kind:<52}" + "".join(f"{calls[size].get(kind, 0):>10}" for size in sizes))

        if args.json:
            figures = {"rows": rows, "startup": startup, "startup_runs": startup_runs,
                       "date": datetime.date.today().isoformat(),
                       "fs": "under " + os.path.dirname(scratch)}
            if floor_startup is not None:
                figures["floor_startup"] = floor_startup
            if ops:
                figures["ops_us"] = {str(size): v for size, v in ops.items()}
            if calls:
                figures["calls"] = {str(size): v for size, v in calls.items()}
            with open(args.json, "w") as out:
                json.dump(figures, out, indent=1)
    finally:
        wine.stop()
        layout.remove_tree(scratch)


if __name__ == "__main__":
    main()
