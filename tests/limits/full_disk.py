#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs on a full ext4 file system (a loop-mounted image): every named file
must be back under its name after each run, not left held.

    full_disk.py PATH/TO/wux

A rename within a folder can need room on the disk: ext4 puts the new name
in the folder's block for that name's hash, and when that block is full it
needs a new one. On a full disk such a rename fails with ENOSPC, the holds
of the protect pass as well as the restores. Each restore that succeeds
frees the slot of its held name, so a second look at the held files finds
room for some of the others, but a held name can take the room that
another file needs to get its name back, in a chain longer than the
restore's rounds. So once a hold fails for lack of room the run holds no
more (it deletes nothing anyway). The outbound holds 3,000 named files and
one flow file; the rest of the disk is filled. Two runs on the full disk,
then one after space is freed: each must exit 0, leave no *.WU_ file and
keep every named file with its bytes. ext4 places each name by a hash with
a seed of the file system's own: one image with a random seed, and images
with seeds whose folder layout left a file held when the run went on
holding after the disk was full.

Skipped with a message without root, mkfs.ext4 or a loop mount.
"""
import os
import shutil
import subprocess
import sys
import tempfile

from wuxtest import report

NAMED = 3000
# None: a seed of mkfs's choosing.
HASH_SEEDS = [None] + ["00000000-0000-0000-0000-0000000000%s" % seed for seed in ("21", "29", "54")]


def named_files():
    return {"%08X.WUX" % (0x10000000 + i): b"queued %d" % i for i in range(NAMED)}


def fill(folder):
    # Blocks first, then the inodes' last chances: whatever is still free.
    try:
        with open(os.path.join(folder, "filler"), "wb") as f:
            while True:
                f.write(b"\0" * 1024)
                f.flush()
    except OSError:
        pass
    for i in range(1000):
        try:
            open(os.path.join(folder, f"f{i}"), "wb").close()
        except OSError:
            break


def check(label, r, outbound, files):
    problems = []
    if r.returncode != 0 or r.stderr:
        problems.append(f"{label}: status {r.returncode}, stderr {r.stderr!r}")
    names = os.listdir(outbound)
    held = [n for n in names if n.endswith(".WU_")]
    if held:
        problems.append(f"{label}: {len(held)} of {len(files)} named files left held")
    lost = []
    for name, data in files.items():
        path = os.path.join(outbound, name)
        if not os.path.exists(path):
            if name[:-1] + "_" not in held:
                lost.append(name)
            continue
        with open(path, "rb") as f:
            if f.read() != data:
                lost.append(name)
    if lost:
        problems.append(f"{label}: {len(lost)} named files lost or changed")
    return problems


def one_image(program, scratch, seed):
    """The three runs on a full image made with hash seed `seed`; the
    problems found, or None when a loop mount is refused here."""
    image = os.path.join(scratch, "ext4.img")
    mount = os.path.join(scratch, "mnt")
    os.makedirs(mount, exist_ok=True)
    with open(image, "wb") as f:
        f.truncate(16 << 20)
    # 1 KiB blocks and no blocks kept back for root: the folder fills its
    # blocks soon, and the run, as root, meets the same full disk.
    options = ["-E", "hash_seed=" + seed] if seed else []
    subprocess.run(["mkfs.ext4", "-q", "-F", "-m", "0", "-b", "1024", "-N", "12000"] + options + [image],
                   check=True, stdout=subprocess.DEVNULL)
    if subprocess.run(["mount", "-o", "loop", image, mount], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode != 0:
        return None
    problems = []
    try:
        outbound = os.path.join(mount, "OUT")
        os.makedirs(outbound)
        files = named_files()
        for name, data in files.items():
            with open(os.path.join(outbound, name), "wb") as f:
                f.write(data)
        with open(os.path.join(outbound, "0001000A.CLO"), "wb") as f:
            f.write(b"".join(b"^" + n.encode() + b"\r\n" for n in files))
        fill(mount)

        def run():
            return subprocess.run([program, outbound], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, timeout=120)
        problems += check("a run on the full disk", run(), outbound, files)
        problems += check("the run after it, the disk still full", run(), outbound, files)
        os.remove(os.path.join(mount, "filler"))
        problems += check("a run once space is freed", run(), outbound, files)
    finally:
        subprocess.run(["umount", mount])
    return problems


def main():
    if len(sys.argv) != 2:
        raise SystemExit(f"usage: {sys.argv[0]} PATH/TO/wux")
    program = os.path.abspath(sys.argv[1])
    if os.geteuid() != 0 or not shutil.which("mkfs.ext4"):
        print("skip full disk: needs root and mkfs.ext4 for a loop-mounted ext4 image")
        return 0
    scratch = tempfile.mkdtemp(prefix="wux-limits-full-")
    failures = []
    for seed in HASH_SEEDS:
        found = one_image(program, scratch, seed)
        if found is None:
            print("skip full disk: a loop mount of an ext4 image is refused here")
            shutil.rmtree(scratch, ignore_errors=True)
            return 0
        if found:
            failures.append(("hash seed " + (seed or "of mkfs's choosing"), found))
    if failures:
        print(f"scratch image of the last seed kept in {scratch}")
    else:
        shutil.rmtree(scratch, ignore_errors=True)
    return report(f"full disk ({NAMED} named files on full ext4 file systems, none left held)",
                  failures, len(HASH_SEEDS))


if __name__ == "__main__":
    sys.exit(main())
