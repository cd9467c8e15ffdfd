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
import ctypes
import ctypes.util
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time

from wuxtest import beside, report, robust

NAMED = 2000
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
EVENT = struct.Struct("iIII")

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


def skip(why):
    print(f"queued again on ext4: skipped: {why}")
    sys.exit(0)


def mount_ext4(work):
    """An ext4 file system on a loop image, mounted in `work`; its mount
    point, or a reason why there is none."""
    if os.geteuid() != 0:
        return None, "needs root to mount an ext4 image"
    image = os.path.join(work, "ext4.img")
    with open(image, "wb") as f:
        f.truncate(128 * 1024 * 1024)
    made = subprocess.run(["mkfs.ext4", "-q", "-F", image], capture_output=True)
    if made.returncode != 0:
        return None, f"mkfs.ext4 failed: {made.stderr.decode(errors='replace').strip()}"
    point = os.path.join(work, "ext4")
    os.makedirs(point)
    mounted = subprocess.run(["mount", "-o", "loop", image, point], capture_output=True)
    if mounted.returncode != 0:
        return None, f"cannot mount a loop image here: {mounted.stderr.decode(errors='replace').strip()}"
    return point, None


def lay_out(outbound):
    """The old bundle first, then the named files and their flow file."""
    os.makedirs(outbound)
    with open(os.path.join(outbound, QUEUED_AGAIN), "wb") as f:
        f.write(OLD_BUNDLE)
    lines = []
    for n in range(NAMED):
        name = "%08X.WUX" % (0xA0000000 + n)
        with open(os.path.join(outbound, name), "wb") as f:
            f.write(b"named bundle %d" % n)
        lines.append(b"^%s\r\n" % name.encode())
    with open(os.path.join(outbound, "0001000A.CLO"), "wb") as f:
        f.write(b"".join(lines))


class Mailer(threading.Thread):
    """Waits for the first open of a flow file in the outbound, then deletes
    the old bundle and queues the new one under its name, at once."""

    def __init__(self, outbound):
        super().__init__(daemon=True)
        self.outbound = outbound
        self.fd = libc.inotify_init()
        if self.fd < 0 or libc.inotify_add_watch(self.fd, outbound.encode(), IN_OPEN) < 0:
            raise SystemExit(f"inotify: {os.strerror(ctypes.get_errno())}")
        self.acted = False

    def run(self):
        try:
            while not self.acted:
                data = os.read(self.fd, 4096)
                at = 0
                while at < len(data) and not self.acted:
                    _, _, _, length = EVENT.unpack_from(data, at)
                    name = data[at + EVENT.size:at + EVENT.size + length].rstrip(b"\0")
                    at += EVENT.size + length
                    if name.upper().endswith(b".CLO"):
                        path = os.path.join(self.outbound, QUEUED_AGAIN)
                        os.unlink(path)
                        with open(path, "wb") as f:
                            f.write(NEW_BUNDLE)
                        self.acted = True
        except OSError:
            pass  # closed when the run ended without opening a flow file

    def stop(self):
        os.close(self.fd)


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
    lay_out(outbound)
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
    missing = [n for n in ("%08X.WUX" % (0xA0000000 + i) for i in range(NAMED))
               if not os.path.exists(os.path.join(outbound, n))]
    if missing:
        problems.append(f"{len(missing)} named files lost: {missing[:3]}")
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
