#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs wux under a sweep of address-space limits (`ulimit -v`) and checks
that running out of memory is a failed service, never the end of the run.

    memory.py PATH/TO/wux [--files N] [--unnamed M] [--span KIB] [--step KIB]

The outbound holds N named and M (default N) unnamed *.WUX files, in lower
and upper case, and one flow file naming the named ones. With few unnamed
files the restore's search of the held files is the largest list of names
a run makes, at its peak of memory: a band of limits there found every
named file left held. The sweep starts at the
lowest limit under which the dynamic loader can start the program at all
(found by bisection; below it nothing of the program runs) and goes up by
--step to --span KiB above it: through the range where a run runs out of
memory at every point (resolving the outbound, reading the folder, opening
the flow file, growing the index during the holds) to where it ends whole.
Under each limit one run must exit with status 0, write nothing to standard
error, leave every named file under its own name with its bytes, and leave
no held (*.WU_) file behind. An unnamed file may stay: with too little
memory a run deletes less, never more. Prints one line per limit: what the
run deleted; and fails when even the top of the sweep deleted too little
(the sweep then did not reach a whole run).
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import tempfile

from wuxtest import summary


def outbound(folder, count, unnamed_count):
    named = {}
    for i in range(count):
        name = ("%08x.wux" if i % 2 else "%08X.WUX") % (0x00A10000 + i)
        named[name] = b"named %d" % i
    unnamed = {("%08X.WUX" if i % 2 else "%08x.wux") % (0x0B000000 + i): b"old" for i in range(unnamed_count)}
    lines = b"".join(b"^%s\r\n" % n.upper().encode() for n in named)
    for name, data in {**named, **unnamed, "0001000A.CLO": lines}.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return named, unnamed


def run_once(program, limit_kib, count, unnamed_count, scratch):
    folder = tempfile.mkdtemp(dir=scratch)
    named, unnamed = outbound(folder, count, unnamed_count)

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit_kib * 1024, limit_kib * 1024))

    done = subprocess.run([program, folder], preexec_fn=limit, capture_output=True, timeout=120)
    after = set(os.listdir(folder))
    problems = []
    if done.returncode != 0:
        problems.append(f"status {done.returncode}")
    if done.stderr:
        problems.append(f"standard error: {done.stderr[:200]!r}")
    lost = [n for n, data in named.items()
            if n not in after or open(os.path.join(folder, n), "rb").read() != data]
    if lost:
        problems.append(f"{len(lost)} named files lost, e.g. {lost[:3]}")
    held = sorted(n for n in after if n.upper().endswith(".WU_"))
    if held:
        problems.append(f"{len(held)} files left held, e.g. {held[:3]}")
    deleted = sum(1 for n in unnamed if n not in after)
    shutil.rmtree(folder)
    return problems, deleted


LOADER_FAILURES = (b"error while loading shared libraries", b"cannot allocate TLS",
                   b"failed to map segment")


def starts(program, limit_kib, scratch):
    """Whether the dynamic loader gets the program to its own code."""
    folder = tempfile.mkdtemp(dir=scratch)

    def limit():
        resource.setrlimit(resource.RLIMIT_AS, (limit_kib * 1024, limit_kib * 1024))

    done = subprocess.run([program, folder], preexec_fn=limit, capture_output=True, timeout=60)
    shutil.rmtree(folder)
    return not any(failure in done.stderr for failure in LOADER_FAILURES) and done.returncode != 127


def loader_floor(program, scratch):
    low, high = 256, 1 << 20  # KiB: never starts, always starts
    if not starts(program, high, scratch):
        raise SystemExit("memory: the program does not start even with 1 GiB")
    while high - low > 8:
        middle = (low + high) // 2
        if starts(program, middle, scratch):
            high = middle
        else:
            low = middle
    return high


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("--files", type=int, default=3000)
    parser.add_argument("--span", type=int, default=2000)
    parser.add_argument("--step", type=int, default=50)
    parser.add_argument("--unnamed", type=int, default=None,
                        help="unnamed *.WUX files (default: as many as --files)")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    unnamed = args.files if args.unnamed is None else args.unnamed
    scratch = tempfile.mkdtemp(prefix="wux-memory-")
    failures = limits = 0
    deleted = 0
    try:
        floor = loader_floor(program, scratch)
        print(f"memory: the loader starts the program from ulimit -v {floor} KiB on", flush=True)
        for limit_kib in range(floor, floor + args.span + 1, args.step):
            problems, deleted = run_once(program, limit_kib, args.files, unnamed, scratch)
            verdict = "; ".join(problems) if problems else "ok"
            print(f"ulimit -v {limit_kib:6d}: deleted {deleted:5d} of {unnamed}: {verdict}",
                  flush=True)
            failures += bool(problems)
            limits += 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if deleted != unnamed:
        print(f"FAIL even the top of the sweep deleted only {deleted}: widen --span")
        failures += 1
    # The limits, and the check that the top of the sweep deleted them all.
    return summary("memory", limits + 1 - failures, failures)


if __name__ == "__main__":
    sys.exit(main())
