#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the contract test of the DOS services (contract_test.cpp) on one
implementation of platform/dos.h:

    run_contract.py --platform unix    --program build/unix/tests/posix_contract
    run_contract.py --platform fake    --program build/unix/tests/fake_contract
    run_contract.py --platform windows --program build/windows/wux_contract_test.exe
    run_contract.py --platform dos     --program build/dos/CONTRACT.COM [--drive folder|image]

It lays out the drive root the program expects: the folder FIX of
fixture.txt, TAIL.TXT (the exact command tail), ORDER.TXT (FIX's entries in
the order this platform lists them) and DEVIATE.TXT (the known deviations of
this platform, by name; the program skips the cases they break and says so).
The in-memory DOS lays out its own root from the same fixture.txt. Prints
what the program printed, and exits with its status.
"""
import argparse
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile

from wuxtest import layout
from wuxtest.drivers import dosbox, fat_image, windows

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "fixture.txt")


# The known deviations from DOS, by the names the program's cases use, and
# the runs that have them. A fault of a layer is not listed: the contract
# shows it.
DEVIATIONS = {
    "no-hidden-system": ("a Unix folder has no hidden or system files", ["unix"]),
    "read-only-unseen": ("the POSIX layer's search shows no read-only bit; a read-only file "
                         "shows when its delete fails, which keeps a search to one read of "
                         "the folder", ["unix"]),
    "no-attributes": ("a DOSBox host mount shows no read-only, hidden or system attribute",
                      ["dos-folder"]),
    "read-only-deleted": ("DOSBox deletes a read-only file, on a host mount and on a FAT image",
                          ["dos-folder", "dos-image"]),
    "missing-folder-not-found": ("DOSBox answers a rename or a delete in a missing folder with "
                                 "file not found (2), not path not found (3)",
                                 ["dos-folder", "dos-image"]),
    "folder-delete-not-found": ("DOSBox answers the delete of a folder with file not found (2), "
                                "not access denied (5)", ["dos-folder", "dos-image"]),
    "seek-clamped": ("DOSBox on a FAT image moves a file position past the end to the end",
                     ["dos-image"]),
    "rename-moves-entry": ("DOSBox on a FAT image writes a renamed file into the first free "
                           "directory entry, so a running search can meet it again",
                           ["dos-image"]),
}
# Where a platform's search order is not the host's directory order; the
# program then checks this order instead.
ORDER_DEVIATIONS = {
    "windows": ("wine-sorted", "Wine returns a folder's entries sorted by name"),
    "dos-folder": ("mount-sorted", "a DOSBox host mount returns folders first, then files, "
                                   "each sorted by name"),
}


def deviations_of(run):
    return [name for name, (_, runs) in DEVIATIONS.items() if run in runs]


def pattern_bytes(count):
    """As PatternByte in contract_test.cpp: every byte tells its position."""
    return bytes(ord("A") + (i * 7 + i // 26) % 26 for i in range(count))


class Entry:
    def __init__(self, name, attributes, data):
        self.name = name
        self.folder = "d" in attributes
        self.readonly = "r" in attributes
        self.hidden = "h" in attributes
        self.system = "s" in attributes
        self.archive = "a" in attributes
        self.data = data


def load_fixture(path=FIXTURE):
    """The entries of fixture.txt, in order, and the modification time of
    every file (seconds since 1970, UTC)."""
    entries = []
    stamp = None
    with open(path, encoding="ascii") as f:
        for line in f:
            words = line.split(None, 2)
            if len(words) >= 2 and words[0] == "@stamp":
                moment = datetime.datetime.fromisoformat(words[1]).replace(tzinfo=datetime.timezone.utc)
                stamp = int(moment.timestamp())
                continue
            if len(words) < 2 or words[0].startswith("#"):
                continue
            text = words[2].rstrip("\n") if len(words) > 2 else ""
            data = pattern_bytes(int(text[1:])) if text.startswith("*") and text[1:].isdigit() \
                else text.encode("ascii")
            entries.append(Entry(words[0], words[1], data))
    for e in entries:
        e.stamp = stamp
    return entries


def lay_out_folder(root, entries, wine=False):
    """The fixture as a host folder root/FIX. Under Wine, hidden and system
    bits go into the extended attribute Wine keeps them in."""
    folder = os.path.join(root, "FIX")
    os.makedirs(folder)
    for e in entries:
        path = os.path.join(folder, e.name)
        if e.folder:
            os.mkdir(path)
        else:
            with open(path, "wb") as h:
                h.write(e.data)
            os.utime(path, (e.stamp, e.stamp))
        bits = (0x02 if e.hidden else 0) | (0x04 if e.system else 0)
        if wine and bits:
            os.setxattr(path, "user.DOSATTRIB", b"0x%x" % bits)
        if e.readonly:
            os.chmod(path, 0o444)
    return folder


def write_root_files(root, tail, order, deviations):
    for name, data in (("TAIL.TXT", tail),
                       ("ORDER.TXT", "".join(n + "\r\n" for n in order).encode("ascii")),
                       ("DEVIATE.TXT", "".join(d + "\r\n" for d in deviations).encode("ascii"))):
        with open(os.path.join(root, name), "wb") as h:
            h.write(data)


def run_unix(program, scratch):
    root = os.path.join(scratch, "root")
    os.makedirs(root)
    folder = lay_out_folder(root, load_fixture())
    # The host's directory order, as the layer reads it.
    order = os.listdir(folder)
    # The words of the command line, joined by single blanks.
    words = [root + "/", "two  blanks", "x"]
    write_root_files(root, " ".join(words).encode(), order, deviations_of("unix"))
    return subprocess.run([program] + words, stdout=subprocess.PIPE, timeout=60)


def run_fake(program, scratch):
    return subprocess.run([program, FIXTURE], stdout=subprocess.PIPE, timeout=60)


def run_windows(program, scratch):
    wine = windows.Wine(scratch)
    launcher = windows.build_launcher(scratch)
    wine.start()
    try:
        root = os.path.join(wine.drive_c, "CT")
        os.makedirs(root)
        os.makedirs(os.path.join(wine.drive_c, "CTPROG"))
        shutil.copy(program, os.path.join(wine.drive_c, "CTPROG", "CONTRACT.EXE"))
        folder = lay_out_folder(root, load_fixture(), wine=True)
        order = sorted(os.listdir(folder))  # wine-sorted
        # The raw command line after the program's own name.
        line = "C:\\CTPROG\\CONTRACT.EXE C:\\CT\\ two  blanks"
        write_root_files(root, line[len("C:\\CTPROG\\CONTRACT.EXE"):].encode(), order,
                         deviations_of("windows"))
        errors = os.path.join(scratch, "stderr.txt")
        env = dict(wine.env, WUX_PROGRAM="C:\\CTPROG\\CONTRACT.EXE", WUX_COMMAND_LINE=line,
                   WUX_STDERR=windows.windows_path(errors))
        return subprocess.run([wine.wine, launcher], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, timeout=120)
    finally:
        wine.stop()


def run_dos(program, scratch, drive):
    """In DOSBox, on a mounted host folder or on a FAT image, as C:. The
    program and its output are on Y:."""
    drive_y = os.path.join(scratch, "y")
    home = os.path.join(scratch, "home")
    os.makedirs(drive_y)
    os.makedirs(home)
    shutil.copyfile(program, os.path.join(drive_y, "CONTRACT.COM"))
    entries = load_fixture()
    # DOSBox's shell gives the tail with a blank in front and without the
    # redirection.
    tail = b" C:\\ two words"
    run = f"y:\\CONTRACT.COM{tail.decode()} > y:\\OUT.TXT"
    if drive == "folder":
        root = os.path.join(scratch, "c")
        os.makedirs(root)
        lay_out_folder(root, entries)
        # mount-sorted
        order = [e.name for e in sorted(entries, key=lambda e: (not e.folder, e.name))]
        write_root_files(root, tail, order, deviations_of("dos-folder"))
        mount = f'mount c "{root}"'
    else:
        image = fat_image.Image(os.path.join(scratch, "c.img"))
        host = os.path.join(scratch, "roots")
        os.makedirs(host)
        write_root_files(host, tail, [e.name for e in entries], deviations_of("dos-image"))
        for name in ("TAIL.TXT", "ORDER.TXT", "DEVIATE.TXT"):
            with open(os.path.join(host, name), "rb") as h:
                image.file(name, h.read())
        image.folder("FIX")
        for e in entries:
            if e.folder:
                image.folder("FIX\\" + e.name, e.hidden, e.system)
            else:
                image.file("FIX\\" + e.name, e.data, e.readonly, e.hidden, e.system, e.archive,
                           e.stamp)
        mount = f'imgmount c "{image.path}" -t floppy'
    with open(os.path.join(drive_y, "RUN.BAT"), "wb") as f:
        f.write(f"@echo off\r\n{mount}\r\nc:\r\n{run}\r\n"
                f"if errorlevel 1 echo failed > y:\\STATUS.TXT\r\ny:\r\n".encode())
    dosbox.start(scratch, drive_y, home)
    output_path = os.path.join(drive_y, "OUT.TXT")
    output = open(output_path, "rb").read() if os.path.exists(output_path) else b""
    failed = dosbox.noted_failure(os.path.join(drive_y, "STATUS.TXT"))
    return subprocess.CompletedProcess([], 1 if failed else 0, stdout=output)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", required=True, choices=["unix", "fake", "windows", "dos"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--drive", choices=["folder", "image"], default="folder",
                        help="DOS only: C: is a mounted host folder or a FAT image")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder")
    args = parser.parse_args()
    program = os.path.abspath(args.program)
    # The fixture's stamp is UTC; every layer and DOSBox give local time.
    os.environ["TZ"] = "UTC"
    scratch = tempfile.mkdtemp(prefix=f"wux-contract-{args.platform}-")
    try:
        if args.platform == "unix":
            run = run_unix(program, scratch)
        elif args.platform == "fake":
            run = run_fake(program, scratch)
        elif args.platform == "windows":
            run = run_windows(program, scratch)
        else:
            if args.drive == "image" and not fat_image.available():
                raise SystemExit("mtools is not installed (tests/deps/dos.txt)")
            run = run_dos(program, scratch, args.drive)
    finally:
        if not args.keep:
            layout.remove_tree(scratch)
    name = args.platform + ("-" + args.drive if args.platform == "dos" else "")
    if name in ORDER_DEVIATIONS:
        print(f"{name}: order: deviation {ORDER_DEVIATIONS[name][0]}: {ORDER_DEVIATIONS[name][1]}")
    for deviation in deviations_of(name):
        print(f"{name}: deviation {deviation}: {DEVIATIONS[deviation][0]}")
    lines = run.stdout.decode("latin-1").replace("\r\n", "\n").splitlines()
    sys.stdout.write("".join(f"{name}: {line}\n" for line in lines))
    # A program that ended early (or never started) says so by the missing
    # closing line alone.
    finished = bool(lines) and re.fullmatch(r"\d+ passed, \d+ failed, \d+ skipped", lines[-1])
    if not finished:
        print(f"{name}: FAIL the program ended without its closing line")
    if run.returncode != 0:
        print(f"{name}: exit status {run.returncode}")
    return 0 if run.returncode == 0 and finished else 1


if __name__ == "__main__":
    sys.exit(main())
