# SPDX-License-Identifier: MIT
"""The Windows build under Wine for the tests beside other processes: a
prefix of its own for a test's runs (the end-to-end driver's), and the
process that runs wux.exe behind Wine's launcher."""
import contextlib
import os
import shutil
import tempfile

from wuxtest.drivers.windows import Wine, windows_path

__all__ = ["prefix", "program_pid", "windows_path"]


@contextlib.contextmanager
def prefix():
    """The environment of a fresh Wine prefix, made for the runs inside the
    block and taken down with its server after them."""
    scratch = tempfile.mkdtemp(prefix="wux-wine-prefix-")
    wine = Wine(scratch)
    try:
        wine.start()
        yield wine.env
    finally:
        wine.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def program_pid(launcher, argument, cwd=None):
    """The process that runs wux.exe with `argument` for this launcher (Wine
    starts it through start.exe), in the folder `cwd` when one is given."""
    want = argument.encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == launcher.pid:
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                cmdline = f.read()
            if (b"wux.exe" in cmdline.lower() and b"start.exe" not in cmdline
                    and cmdline.rstrip(b"\0").split(b"\0")[-1] == want
                    and (cwd is None or os.readlink(f"/proc/{entry}/cwd") == cwd)):
                return int(entry)
        except OSError:
            continue
    return None
