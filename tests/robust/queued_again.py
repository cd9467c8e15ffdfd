#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A mailer that deletes an old unnamed bundle and queues a new one under the
same name while wux runs, on ext4, and whether the run deletes the new one.

    queued_again.py PATH/TO/wux [TRIALS]   (or WUX_QUEUED_AGAIN_TRIALS)

ext4 gives a freed inode number to the next new file, and stamps a file's
change time from a clock that lags the host's by a tick or more. So a bundle
deleted and queued again right after the run took its snapshot of the files
it may judge comes back on the old inode number, with a change time that the
host's clock puts before that snapshot. Only the file itself can tell it from
the one that stood there.

A kernel with fine-grained time stamps (Linux 6.13 and later) stamps a
change right after a read of a folder's times from the exact clock, which
hides the lag whenever the run has just looked at its folder. So every trial
runs twice: once as the kernel stamps, and once with the file system's clock
made to lag by LAG_MS: the run's own clock is set that much ahead (a small
library preloaded in place of clock_gettime), as the lag of a coarse clock
would leave it.

Each trial lays out on an ext4 image an outbound of an old, unnamed
B0000001.WUX and 2,000 named files (so the protect pass lasts well beyond
the mailer's act), and starts wux on it. The mailer acts the moment the run
opens its flow file, which comes right after the snapshot: it watches the
folder with inotify, deletes B0000001.WUX and writes the new bundle. A run
may not delete the new bundle: it was not there when the run began reading
flow files. A trial in which ext4 did not give the new bundle the old inode
number does not show the fault; it is counted, and every trial must keep
the new bundle either way.

Needs root, to mount the image: without root, or where the image cannot be
mounted, the test says so in one line and passes.
"""
import os
import subprocess
import sys
import tempfile
import time

from wuxtest import beside, report, robust
from wuxtest.writer_beside import Listener, lay_out, mount_ext4, named_files_lost

LAG_MS = 20
CLOCK_AHEAD = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <time.h>
int clock_gettime(clockid_t clock, struct timespec* now) {
  static int (*real)(clockid_t, struct timespec*);
  if (real == 0) real = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  int result = real(clock, now);
  if (result == 0 && clock == CLOCK_REALTIME) {
    long long ns = now->tv_nsec + atoll(getenv("WUX_CLOCK_AHEAD_NS"));
    now->tv_sec += ns / 1000000000;
    now->tv_nsec = ns % 1000000000;
  }
  return result;
}
"""
QUEUED_AGAIN = "B0000001.WUX"
OLD_BUNDLE = b"an old bundle nothing names"
NEW_BUNDLE = b"a new bundle, queued again under the old name"
IN_OPEN = 0x20

def skip(why):
    print(f"queued again on ext4: skipped: {why}")
    sys.exit(0)


class Mailer(Listener):
    """Waits for the first open of a flow file in the outbound, then deletes
    the old bundle and queues the new one under its name, at once."""

    def __init__(self, outbound):
        super().__init__(outbound, IN_OPEN)
        self.outbound = outbound

    def heard(self, name):
        if not name.upper().endswith(b".CLO"):
            return False
        path = os.path.join(self.outbound, QUEUED_AGAIN)
        os.unlink(path)
        with open(path, "wb") as f:
            f.write(NEW_BUNDLE)
        return True


def clock_ahead_library(work):
    """A library that sets CLOCK_REALTIME ahead by WUX_CLOCK_AHEAD_NS, or a
    reason why there is none."""
    source = os.path.join(work, "clock_ahead.c")
    library = os.path.join(work, "clock_ahead.so")
    with open(source, "w") as f:
        f.write(CLOCK_AHEAD)
    made = subprocess.run(["cc", "-shared", "-fPIC", "-o", library, source, "-ldl"],
                          capture_output=True)
    if made.returncode != 0:
        return None, f"cannot build the clock library: {made.stderr.decode(errors='replace').strip()}"
    return library, None


def trial(program, folder, lagging=None):
    """(queued file lost, inode number reused, problems). `lagging`: the
    library that sets the run's clock ahead by LAG_MS, or None."""
    outbound = os.path.join(folder, "OUT")
    # The old bundle first, then the named files and their flow file.
    lay_out(outbound, QUEUED_AGAIN, OLD_BUNDLE, "0001000A.CLO")
    old_inode = os.stat(os.path.join(outbound, QUEUED_AGAIN)).st_ino
    mailer = Mailer(outbound)
    mailer.start()
    preexec = None
    if lagging is not None:
        def preexec():
            os.environ["LD_PRELOAD"] = lagging
            os.environ["WUX_CLOCK_AHEAD_NS"] = str(LAG_MS * 1000000)
    r = robust.run([program, outbound], folder, preexec=preexec)
    mailer.join(timeout=5)
    acted = mailer.acted
    mailer.stop()
    problems = []
    if r.returncode != 0 or r.stderr:
        problems.append(f"run: status {r.returncode}, stderr {r.stderr!r}")
    if not acted:
        problems.append("the mailer never saw the run open its flow file")
        return False, False, problems
    path = os.path.join(outbound, QUEUED_AGAIN)
    lost = not os.path.exists(path)
    reused = not lost and os.stat(path).st_ino == old_inode
    if not lost:
        with open(path, "rb") as f:
            if f.read() != NEW_BUNDLE:
                problems.append("the new bundle's bytes changed")
    if lost:
        problems.append(f"the run deleted {QUEUED_AGAIN}, queued again after it began")
    problems += named_files_lost(outbound)
    return lost, reused, problems


def main():
    program = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
    if program is None:
        raise SystemExit(f"usage: {sys.argv[0]} PATH/TO/wux [TRIALS]")
    trials = int(sys.argv[2]) if len(sys.argv) > 2 else beside.rounds_from_env(
        "WUX_QUEUED_AGAIN_TRIALS", 10)
    work = tempfile.mkdtemp(prefix="wux-queued-again-")
    point, why = mount_ext4(work)
    if point is None:
        subprocess.run(["rm", "-rf", work])
        skip(why)
    library, no_library = clock_ahead_library(work)
    modes = [("as the kernel stamps", None)]
    if library is not None:
        modes.append((f"the file system's clock {LAG_MS} ms behind", library))
    else:
        print(f"queued again on ext4: the lagging clock is skipped: {no_library}")
    started = time.monotonic()
    failures = []
    checks = 0
    try:
        for label, lagging in modes:
            lost = reused = 0
            for n in range(trials):
                folder = os.path.join(point, f"trial-{n:02d}")
                os.makedirs(folder)
                was_lost, was_reused, problems = trial(program, folder, lagging)
                lost += was_lost
                reused += was_reused or was_lost
                if problems:
                    failures.append((f"{label}, trial {n}", problems))
                subprocess.run(["rm", "-rf", folder])
            print(f"queued again on ext4, {label}: {lost} of {trials} trials lost the new bundle; "
                  f"ext4 gave it the old inode number in {reused} of them (lost ones counted)")
            if reused == 0:
                failures.append((label, ["no trial reused the inode number, so none could show the fault"]))
            checks += trials + 1  # the trials, and whether one could show the fault
    finally:
        subprocess.run(["umount", point])
        subprocess.run(["rm", "-rf", work])
    return report("queued again on ext4", failures, checks, started)


if __name__ == "__main__":
    sys.exit(main())
