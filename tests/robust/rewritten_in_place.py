#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A mailer that writes a flow line again in place, the same size, right
after the run read its flow file, so that the line names an old bundle that
nothing named before; and whether the run deletes that bundle.

    rewritten_in_place.py PATH/TO/wux [TRIALS]   (or WUX_REWRITTEN_TRIALS)

Stamps cannot tell such a write where they do not move:
- on ext4 with 128-byte inodes (whole seconds; older mke2fs made these for
  small file systems), a write within the second of the last one;
- through a shared mapping whose page is already dirty, which moves no stamp
  at all (on ext4 and on tmpfs).
Only the bytes of the flow file tell, and the run must read them again
before it deletes.

Each trial lays out an outbound of an old, unnamed B0000001.WUX and 2,000
named files, and a flow file whose last line names X0000000.WUX, which is
not there. The mailer acts the moment the run closes its flow file: it
writes that line again as one that names B0000001.WUX. The run is held
under strace for 30 ms at the close of its flow file, so that the write
comes before the re-check however loaded the machine is. A trial in which the
stamps moved does not show the fault; it is counted, and every trial must
keep the bundle either way.

The ext4 image needs root: without root, or where the image cannot be
mounted, those modes say so in one line and pass.
"""
import mmap
import os
import re
import subprocess
import sys
import tempfile
import time

from wuxtest import beside, report, robust
from wuxtest.writer_beside import Listener, lay_out, mount_ext4, named_files_lost

BUNDLE = "B0000001.WUX"
FLOW_FILE = "0001000A.CLO"
LAST_LINE = b"^X0000000.WUX\r\n"
NAMING_LINE = b"^B0000001.WUX\r\n"
IN_CLOSE_NOWRITE = 0x10

def lay_out_here(outbound):
    lay_out(outbound, BUNDLE, b"an old bundle nothing names", FLOW_FILE, LAST_LINE)


def stamps(path):
    status = os.stat(path)
    return status.st_mtime_ns, status.st_ctime_ns, status.st_size


class Mailer(Listener):
    """Waits for the first close of the flow file by a reader, then writes
    its last line again: by pwrite, or through `mapping` (already dirty)."""

    def __init__(self, outbound, mapping):
        super().__init__(outbound, IN_CLOSE_NOWRITE)
        self.path = os.path.join(outbound, FLOW_FILE)
        self.mapping = mapping
        self.stamps_moved = False

    def rewrite(self):
        before = stamps(self.path)
        at = before[2] - len(LAST_LINE)
        if self.mapping is not None:
            self.mapping[at:at + len(NAMING_LINE)] = NAMING_LINE
        else:
            fd = os.open(self.path, os.O_WRONLY)
            os.pwrite(fd, NAMING_LINE, at)
            os.close(fd)
        self.stamps_moved = stamps(self.path) != before

    def heard(self, name):
        if name != FLOW_FILE.encode():
            return False
        self.rewrite()
        return True


OPENED = re.compile(r'^[^,]*, "([^"]*)", ([^)]*)\)\s*=\s*(\d+)')


def flow_file_close(program, folder):
    """Which close of a run (strace's `when=N`) closes the flow file after
    the protect pass read it, from one traced run of the same lay-out: the
    file is opened by name, or by name for its path only (O_PATH) and then
    through /proc/self/fd."""
    outbound = os.path.join(folder, "OUT")
    lay_out_here(outbound)
    trace = os.path.join(folder, "trace")
    robust.run(["strace", "-qq", "-o", trace, "-e", "trace=openat,close", program, outbound], folder)
    by_path, reading, closes = set(), None, 0
    for name, args in robust.read_trace(trace):
        if name == "openat" and reading is None:
            m = OPENED.match(args)
            if not m:
                continue
            path, flags, fd = m.group(1), m.group(2), int(m.group(3))
            if path == FLOW_FILE:
                if "O_PATH" in flags:
                    by_path.add(fd)
                else:
                    reading = fd
            elif path.startswith("/proc/self/fd/") and int(path.rsplit("/", 1)[1]) in by_path:
                reading = fd
        elif name == "close":
            closes += 1
            if reading is not None and args.startswith(f"{reading})"):
                subprocess.run(["rm", "-rf", outbound, trace])
                return closes
    raise SystemExit("rewritten in place: the traced run never closed its flow file")


def trial(program, folder, mapped, close_at):
    """(bundle lost, stamps moved, problems)."""
    outbound = os.path.join(folder, "OUT")
    # Whole-second stamps move unless the lay-out and the mailer's write
    # fall within one second: both begin right after a second begins.
    time.sleep(1 - time.time() % 1)
    lay_out_here(outbound)
    mapping = flow = None
    if mapped:
        # The last page dirtied through the mapping before the run, so that
        # the write during the run makes no fault that would stamp the file.
        flow = open(os.path.join(outbound, FLOW_FILE), "r+b")
        mapping = mmap.mmap(flow.fileno(), 0)
        at = len(mapping) - len(LAST_LINE)
        mapping[at:at + len(LAST_LINE)] = LAST_LINE
    mailer = Mailer(outbound, mapping)
    mailer.start()
    # The mailer acts when it hears of the close, and a loaded machine may
    # let the run's re-check come first, which would put the write during
    # the deletes, where only the next run sees it: the close of the flow
    # file waits 30 ms before the run goes on.
    r = robust.run(robust.strace_argv(program, outbound, [f"close:delay_exit=30000:when={close_at}"]),
                   folder)
    mailer.join(timeout=5)
    acted, moved = mailer.acted, mailer.stamps_moved
    mailer.stop()
    if mapping is not None:
        mapping.close()
        flow.close()
    problems = []
    if r.returncode != 0 or r.stderr:
        problems.append(f"run: status {r.returncode}, stderr {r.stderr!r}")
    if not acted:
        problems.append("the mailer never saw the run close its flow file")
        return False, False, problems
    lost = not os.path.exists(os.path.join(outbound, BUNDLE))
    if lost:
        problems.append(f"the run deleted {BUNDLE}, named since it read the flow file")
    problems += named_files_lost(outbound)
    return lost, moved, problems


def main():
    program = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
    if program is None:
        raise SystemExit(f"usage: {sys.argv[0]} PATH/TO/wux [TRIALS]")
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else beside.rounds_from_env(
        "WUX_REWRITTEN_TRIALS", 5)
    work = tempfile.mkdtemp(prefix="wux-rewritten-")
    point, why = mount_ext4(work, ("-I", "128"), megabytes=64)
    modes = []
    if point is None:
        print(f"rewritten in place: ext4 with 128-byte inodes skipped: {why}")
    else:
        modes += [("ext4, 128-byte inodes, written in place", point, False),
                  ("ext4, 128-byte inodes, through a shared mapping", point, True)]
    if os.path.isdir("/dev/shm"):
        modes.append(("tmpfs, through a shared mapping", tempfile.mkdtemp(dir="/dev/shm"), True))
    started = time.monotonic()
    failures = []
    checks = 0
    try:
        for label, top, mapped in modes:
            lost = unmoved = 0
            probe = tempfile.mkdtemp(prefix="probe-", dir=top)
            close_at = flow_file_close(program, probe)
            subprocess.run(["rm", "-rf", probe])
            for n in range(trials):
                folder = os.path.join(top, f"trial-{n:02d}")
                os.makedirs(folder)
                was_lost, moved, problems = trial(program, folder, mapped, close_at)
                lost += was_lost
                unmoved += not moved
                if problems:
                    failures.append((f"{label}, trial {n}", problems))
                subprocess.run(["rm", "-rf", folder])
            print(f"rewritten in place, {label}: {lost} of {trials} trials lost the bundle; "
                  f"the stamps stayed in {unmoved} of them")
            if unmoved == 0:
                failures.append((label, ["the stamps moved in every trial, so none could show the fault"]))
            checks += trials + 1  # the trials, and whether one could show the fault
    finally:
        if point is not None:
            subprocess.run(["umount", point])
        for _, top, _ in modes:
            if top.startswith("/dev/shm"):
                subprocess.run(["rm", "-rf", top])
        subprocess.run(["rm", "-rf", work])
    return report("rewritten in place", failures, checks, started)


if __name__ == "__main__":
    sys.exit(main())
