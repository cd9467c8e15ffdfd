#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""How long a flow line appended during the sweep can go unseen: the window
between the run's last look at the flow files and a delete.

    sweep_window.py [--sizes "1000 10000 100000"] [--reps N] [--dir DIR]...
                    [--program dist/wux]

For each folder and size, a benchmark outbound (bench/outbound_gen.cpp: half
of the *.WUX files unnamed, flow files of about 1,000 lines) is run with
bench/window_probe.c preloaded. It notes each look at the flow files (a
status call of a *.CLO file, a read of the watch on the outbound), each
delete, and each rename, which parts the looks of the protect pass (a stamp
per flow file it reads) from the re-check's. A line appended right after a look, naming a file that stands
unheld, is seen at the next look at the earliest; every delete until then
could be that file's. So the window of a delete is the time from the first
call of the last look before it, and the deletes it spans are those since
that look. Prints, per folder and size, the largest window and span over
the runs, and how many looks the sweep made.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


def probe(build):
    library = os.path.join(build, "window_probe.so")
    source = os.path.join(HERE, "window_probe.c")
    if not os.path.exists(library) or os.path.getmtime(library) < os.path.getmtime(source):
        subprocess.run(["cc", "-O2", "-shared", "-fPIC", "-o", library, source, "-ldl"], check=True)
    return library


def notes(path):
    with open(path, "rb") as f:
        data = f.read()
    count = struct.unpack_from("<Q", data, 0)[0]
    return [struct.unpack_from("<QQ", data, 16 + 16 * i) for i in range(count)]


def windows(log):
    """(largest window in ms, most deletes in one window, looks during the
    sweep, deletes)."""
    look_started = None
    in_look = False
    since_look = 0
    widest = 0.0
    most = 0
    looks = 0
    deletes = 0
    for nanoseconds, kind in log:
        if kind == ord("W"):
            look_started = nanoseconds
            since_look = 0
            if deletes:
                looks += 1
            in_look = False
            continue
        if kind == ord("L"):
            if not in_look:
                look_started = nanoseconds
                since_look = 0
                if deletes:
                    looks += 1
            in_look = True
            continue
        in_look = False
        if kind != ord("D"):
            continue
        deletes += 1
        since_look += 1
        if look_started is not None:
            widest = max(widest, (nanoseconds - look_started) / 1e6)
        most = max(most, since_look)
    return widest, most, looks, deletes


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1000 10000 100000")
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--dir", action="append", help="a folder to build the outbounds in (repeatable)")
    parser.add_argument("--program", default=os.path.join(TOP, "dist", "wux"))
    parser.add_argument("--gen", default=os.path.join(TOP, "build", "unix", "bench", "outbound_gen"))
    args = parser.parse_args()
    if not os.path.exists(args.gen):
        subprocess.run(["cmake", "--build", "--preset", "unix", "--target", "outbound_gen"], cwd=TOP,
                       check=True, stdout=subprocess.DEVNULL)
    library = probe(os.path.dirname(args.gen))
    folders = args.dir or ["/dev/shm" if os.path.isdir("/dev/shm") else tempfile.gettempdir()]
    print(f"{'folder':<20} {'files':>7} {'deletes':>7} {'looks':>6} {'window ms':>10} {'deletes in it':>13}")
    for folder in folders:
        for size in (int(s) for s in args.sizes.split()):
            widest, most, looks, deletes = 0.0, 0, 0, 0
            for _ in range(args.reps):
                work = tempfile.mkdtemp(dir=folder, prefix="wux-window-")
                try:
                    outbound = os.path.join(work, "OUT")
                    subprocess.run([args.gen, "create", outbound, str(size), "upper"], check=True,
                                   stdout=subprocess.DEVNULL)
                    log = os.path.join(work, "notes")
                    env = dict(os.environ, LD_PRELOAD=library, WUX_WINDOW_LOG=log)
                    subprocess.run([args.program, outbound], env=env, check=True, stdout=subprocess.DEVNULL)
                    w, m, n, d = windows(notes(log))
                    widest, most, looks, deletes = max(widest, w), max(most, m), n, d
                finally:
                    shutil.rmtree(work, ignore_errors=True)
            print(f"{folder:<20} {size:>7} {deletes:>7} {looks:>6} {widest:>10.2f} {most:>13}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
