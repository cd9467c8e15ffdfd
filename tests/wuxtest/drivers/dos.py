# SPDX-License-Identifier: MIT
"""Runs dist/WUX.COM in DOSBox, every scenario in one start of it.

DOSBox runs headless (SDL's dummy drivers) from a generated configuration.
Its start-up mounts a scratch folder as Y:, which holds the program, one
batch file and the results. The batch file mounts each scenario's drive root
as C: in turn, makes C: current, runs the program with its output
redirected to Y:\\Rnnn.TXT, notes a non-zero exit status in Y:\\STATUS.TXT,
and unmounts C: again. The outbound is C:\\OUT (`{out}`).

The drive root is a mounted host folder (`drive="folder"`), where DOSBox
sorts search results and shows no read-only, hidden or system attribute, or
a FAT floppy image made with mtools (`drive="image"`), where entries come in
directory order and keep their attributes; after the run the image is copied
back into a host folder for the checks.

DOSBox reads a folder when it is mounted and keeps it cached, so every
scenario is laid out before DOSBox starts.
"""
import os
import shutil
import subprocess

from wuxtest import layout
from wuxtest.drivers import dosbox, fat_image

PROGRAM = "WUX.COM"
STATUS = "STATUS.TXT"
# The shell gives these a meaning of its own, so such an argument would not
# reach the program as written.
SHELL_BYTES = set(b"<>|%\r\n")
# DOS passes at most 127 bytes of command tail; a line also holds the
# program's name and the redirection.
LONGEST_ARGUMENT = 100
# DOSBox's shell cuts a command line, MOUNT's included, at 127 bytes.
LONGEST_HOST_PATH = 100

def dos_path(outbound):
    """The outbound as the argument names it: C:\\OUT, or C: for the root."""
    return "C:\\" + outbound if outbound else "C:"


def result_name(index):
    return f"R{index:03d}.TXT"


def lay_out_image(path, scenario, out):
    """The scenario's drive root as a FAT image at `path`: the entries
    outside the outbound, the outbound's folders, then its entries, each in
    the order the scenario gives them, which is their directory order."""
    image = fat_image.Image(path)

    def put(folder, specs):
        for f in specs:
            name = f"{folder}\\{f.name}" if folder else f.name
            if f.kind == "dir":
                image.folder(name, f.hidden, f.system)
            elif f.kind == "file":
                image.file(name, layout.to_bytes(scenario.expand(f.bytes, out)), f.readonly,
                           f.hidden, f.system)
            else:
                raise ValueError(f"a FAT image holds no {f.kind} ({f.name})")

    put("", scenario.outside)
    parts = scenario.outbound.split("\\") if scenario.outbound else []
    for depth in range(len(parts)):
        image.folder("\\".join(parts[:depth + 1]))
    put(scenario.outbound, scenario.files)
    return image


def batch_lines(index, root, scenario, out, image=None):
    """The commands that run one scenario, or a problem why it cannot run.
    `image`: the FAT image to mount instead of the host folder `root`."""
    tail = b"" if scenario.args is None else layout.to_bytes(scenario.expand(scenario.args, out))
    if set(tail) & SHELL_BYTES or len(tail) > LONGEST_ARGUMENT:
        return None, f"the argument {tail!r} cannot pass through the DOSBox shell"
    mounted = image or root
    if len(mounted) > LONGEST_HOST_PATH or " " in mounted:
        return None, f"the scratch path {mounted!r} is too long for DOSBox's MOUNT"
    cwd = "\\" + scenario.cwd
    mount = f'imgmount c "{image}" -t floppy' if image else f'mount c "{root}"'
    return [
        mount.encode(),
        b"c:",
        f"cd {cwd}".encode("latin-1"),
        b"y:\\" + PROGRAM.encode() + (b" " + tail if tail else b"") +
        f" > y:\\{result_name(index)}".encode(),
        f"if errorlevel 1 echo {index} >> y:\\{STATUS}".encode(),
        b"y:",
        b"mount -u c",
    ], None


def read_status(drive_y):
    """Scenario numbers whose run ended with a non-zero exit status."""
    path = os.path.join(drive_y, STATUS)
    if not os.path.exists(path):
        return set()
    with open(path, "rb") as f:
        return {int(word) for word in f.read().split()}


def run_all(program, scenarios, scratch, drive="folder"):
    drive_y = os.path.join(scratch, "y")
    home = os.path.join(scratch, "home")  # DOSBox writes its own settings there
    os.makedirs(drive_y)
    os.makedirs(home)
    shutil.copyfile(program, os.path.join(drive_y, PROGRAM))

    results = {}
    runs = []
    batch = [b"@echo off"]
    for index, s in enumerate(scenarios):
        root = os.path.join(scratch, f"s{index:03d}")
        out = dos_path(s.outbound)
        image = None
        if drive == "image":
            try:
                image = lay_out_image(os.path.join(scratch, f"s{index:03d}.img"), s, out)
            except ValueError as problem:
                results[s.name] = [str(problem)]
                continue
        else:
            layout.lay_out(root, s, out)
            os.makedirs(layout.outbound_folder(root, s), exist_ok=True)
        lines, problem = batch_lines(index, root, s, out, image and image.path)
        if problem:
            results[s.name] = [problem]
            continue
        batch += lines
        runs.append((index, root, s, out, image))
    batch.append(b"exit")
    with open(os.path.join(drive_y, "RUN.BAT"), "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in batch))

    ended = "ended"
    timed_out = False
    try:
        run = dosbox.start(scratch, drive_y, home, log=True)
        log = run.stdout.decode("latin-1", "replace")[-2000:]
    except subprocess.TimeoutExpired as timeout:
        ended = f"was stopped after {dosbox.TIMEOUT_SECONDS} s"
        timed_out = True
        log = (timeout.stdout or b"").decode("latin-1", "replace")[-2000:]

    failed_status = read_status(drive_y)
    started = [index for index, _, _, _, _ in runs
               if os.path.exists(os.path.join(drive_y, result_name(index)))]
    # After a timeout, the last scenario that got as far as its output file
    # is the one that did not finish.
    hung = started[-1] if timed_out and started else None
    for index, root, s, out, image in runs:
        path = os.path.join(drive_y, result_name(index))
        if not os.path.exists(path):
            results[s.name] = [f"no output: DOSBox {ended} before the scenario ran\n{log}"]
            continue
        if image:
            image.extract(root)
            os.makedirs(layout.outbound_folder(root, s), exist_ok=True)
        with open(path, "rb") as f:
            output = f.read()
        problems = layout.check(root, s, out, output)
        if index == hung:
            problems.insert(0, f"did not finish: DOSBox {ended} while it ran")
        if index in failed_status:
            problems.append("exit status not 0")
        results[s.name] = problems
    return results
