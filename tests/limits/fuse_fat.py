#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A run on a FAT file system mounted through FUSE (fusefat), which has
neither RENAME_NOREPLACE nor hard links: no rename there can refuse an
existing name, so every hold fails, and the run deletes nothing, keeps
every file under its own name, and reports them all.

    fuse_fat.py PATH/TO/wux

Skipped with a message without root, /dev/fuse, fusefat or mkfs.fat.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from wuxtest import verdict

FILES = {
    "0001000B.CLO": b"^00A1FF02.WUX\r\n",
    "00A1FF02.WUX": b"named",
    "00A1FF04.WUX": b"unnamed",
}


def main():
    if len(sys.argv) != 2:
        raise SystemExit(f"usage: {sys.argv[0]} PATH/TO/wux")
    program = os.path.abspath(sys.argv[1])
    missing = [t for t in ("fusefat", "mkfs.fat", "fusermount") if not shutil.which(t)]
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse") or missing:
        print(f"skip FUSE FAT: needs root, /dev/fuse and {', '.join(missing) or 'nothing more'}")
        return 0
    scratch = tempfile.mkdtemp(prefix="wux-limits-fat-")
    image = os.path.join(scratch, "fat.img")
    mount = os.path.join(scratch, "mnt")
    os.makedirs(mount)
    with open(image, "wb") as f:
        f.truncate(16 << 20)
    subprocess.run(["mkfs.fat", image], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["fusefat", "-o", "rw+", image, mount], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    problems = []
    try:
        outbound = os.path.join(mount, "OUT")
        os.makedirs(outbound)
        for name, data in FILES.items():
            with open(os.path.join(outbound, name), "wb") as f:
                f.write(data)
        r = subprocess.run([program, "OUT"], cwd=mount, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=60)
        after = {}
        for name in os.listdir(outbound):
            with open(os.path.join(outbound, name), "rb") as f:
                after[name] = f.read()
        if r.returncode != 0 or r.stderr:
            problems.append(f"status {r.returncode}, stderr {r.stderr!r}")
        if after != FILES:
            problems.append(f"outbound afterwards {sorted(after)}, not {sorted(FILES)}")
        for name in ("00A1FF02.WUX", "00A1FF04.WUX"):
            if f"OUT\\{name} still in outbound".encode() not in r.stdout:
                problems.append(f"{name} not reported: {r.stdout!r}")
    finally:
        subprocess.run(["fusermount", "-u", mount])
        shutil.rmtree(scratch, ignore_errors=True)
    return 1 if verdict("a run on FUSE FAT deletes nothing and keeps every name", problems) else 0


if __name__ == "__main__":
    sys.exit(main())
