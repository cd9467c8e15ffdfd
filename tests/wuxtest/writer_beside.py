# SPDX-License-Identifier: MIT
"""What the tests of a mailer that writes while the run reads share: an ext4
image to run on, an outbound of named files beside one old unnamed bundle,
the check that every named file is still there, and a thread that acts the
moment inotify tells of one event in the outbound."""
import ctypes
import ctypes.util
import os
import struct
import subprocess
import threading

NAMED = 2000
EVENT = struct.Struct("iIII")

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)


def mount_ext4(work, mkfs_options=(), megabytes=128):
    """An ext4 file system on a loop image, mounted in `work`; its mount
    point, or a reason why there is none."""
    if os.geteuid() != 0:
        return None, "needs root to mount an ext4 image"
    image = os.path.join(work, "ext4.img")
    with open(image, "wb") as f:
        f.truncate(megabytes * 1024 * 1024)
    made = subprocess.run(["mkfs.ext4", "-q", "-F", *mkfs_options, image], capture_output=True)
    if made.returncode != 0:
        return None, f"mkfs.ext4 failed: {made.stderr.decode(errors='replace').strip()}"
    point = os.path.join(work, "ext4")
    os.makedirs(point)
    mounted = subprocess.run(["mount", "-o", "loop", image, point], capture_output=True)
    if mounted.returncode != 0:
        return None, f"cannot mount a loop image here: {mounted.stderr.decode(errors='replace').strip()}"
    return point, None


def named_file(n):
    return "%08X.WUX" % (0xA0000000 + n)


def lay_out(outbound, bundle, bundle_bytes, flow_file, last_line=b""):
    """The old bundle first, then the NAMED files and their flow file, whose
    lines name them, `last_line` behind them."""
    os.makedirs(outbound)
    with open(os.path.join(outbound, bundle), "wb") as f:
        f.write(bundle_bytes)
    lines = []
    for n in range(NAMED):
        name = named_file(n)
        with open(os.path.join(outbound, name), "wb") as f:
            f.write(b"named bundle %d" % n)
        lines.append(b"^%s\r\n" % name.encode())
    with open(os.path.join(outbound, flow_file), "wb") as f:
        f.write(b"".join(lines) + last_line)


def named_files_lost(outbound):
    """A problem for the named files that are gone, or none."""
    missing = [n for n in map(named_file, range(NAMED)) if not os.path.exists(os.path.join(outbound, n))]
    return [f"{len(missing)} named files lost: {missing[:3]}"] if missing else []


class Listener(threading.Thread):
    """Waits for the first event of `mask` in `outbound` on a name that
    `heard` takes, and then is done: `acted` says whether it came."""

    def __init__(self, outbound, mask):
        super().__init__(daemon=True)
        self.fd = libc.inotify_init()
        if self.fd < 0 or libc.inotify_add_watch(self.fd, outbound.encode(), mask) < 0:
            raise SystemExit(f"inotify: {os.strerror(ctypes.get_errno())}")
        self.acted = False

    def heard(self, name):
        """Acts on an event of `name` (bytes); true when that was the one."""
        raise NotImplementedError

    def run(self):
        try:
            while not self.acted:
                data = os.read(self.fd, 4096)
                at = 0
                while at < len(data) and not self.acted:
                    _, _, _, length = EVENT.unpack_from(data, at)
                    name = data[at + EVENT.size:at + EVENT.size + length].rstrip(b"\0")
                    at += EVENT.size + length
                    self.acted = self.heard(name)
        except OSError:
            pass  # closed when the run ended before the event came

    def stop(self):
        os.close(self.fd)
