# SPDX-License-Identifier: MIT
"""Runs a Windows build of wux under Wine, one Windows process per scenario:
dist/wux.exe, or dist/wux32.exe under Wine's 32-bit loader (wine32).

One Wine prefix is made per run (its first start takes seconds) and its
wineserver is kept alive until the last scenario. Each scenario's outbound is
C:\\OUT, the folder OUT in the prefix's drive C, which is the scenario's drive
root: it is emptied of everything but the prefix's own entries between
scenarios. The program is started by a small launcher that passes the
command line unchanged, as a Windows shell does; `wine wux.exe ...` would
rebuild it from Unix words. Hidden and system attributes are set through the
extended attribute that Wine keeps them in; a read-only file is one without
write permission, as Wine sees it.
"""
import os
import shutil
import subprocess

from wuxtest import layout

HERE = os.path.dirname(os.path.abspath(__file__))
MINGW_CC = "x86_64-w64-mingw32-gcc-posix"
# Where the program is installed in the prefix, under its own name: a path
# with a blank, so the command line quotes the program's name, as a shell or
# the Task Scheduler do.
INSTALLED_FOLDER = "Program Files/wux"


def wine_command():
    for name in ("wine", "wine64"):
        found = shutil.which(name)
        if found:
            return found
    raise SystemExit("neither wine nor wine64 is installed")


def windows_path(unix_path):
    """The Z: drive of every Wine prefix is the Unix root."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


class Wine:
    def __init__(self, scratch):
        self.prefix = os.path.join(scratch, "prefix")
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.wine = wine_command()
        self.server = shutil.which("wineserver") or "wineserver"

    def start(self):
        # The server first, persistent, so that every later process finds it.
        os.makedirs(self.prefix, exist_ok=True)
        subprocess.run([self.server, "-p"], env=self.env, check=True, timeout=60)
        subprocess.run([self.wine, "wineboot", "-i"], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True, timeout=300)

    def stop(self):
        subprocess.run([self.server, "-k"], env=self.env, timeout=60)
        subprocess.run([self.server, "-w"], env=self.env, timeout=60)

    @property
    def drive_c(self):
        return os.path.join(self.prefix, "drive_c")


def build_launcher(scratch):
    launcher = os.path.join(scratch, "windows_launch.exe")
    subprocess.run([MINGW_CC, "-O2", "-static", "-o", launcher,
                    os.path.join(HERE, "windows_launch.c")], check=True)
    return launcher


def set_dos_attributes(folder, specs):
    for f in specs:
        bits = (0x02 if f.hidden else 0) | (0x04 if f.system else 0)
        if bits:
            os.setxattr(os.path.join(folder, f.name), "user.DOSATTRIB", b"0x%x" % bits,
                        follow_symlinks=False)


def clear_drive(drive_c, keep):
    for name in os.listdir(drive_c):
        if name not in keep:
            path = os.path.join(drive_c, name)
            if os.path.isdir(path) and not os.path.islink(path):
                layout.remove_tree(path)
            else:
                os.remove(path)


def command_line(s, program_name, out):
    if s.argv is not None:
        tail = " " + " ".join(s.expand(w, out) for w in s.argv)
    elif s.args is None:
        tail = ""
    else:
        tail = " " + s.expand(s.args, out)
    return program_name + tail


def run_all(program, scenarios, scratch):
    wine = Wine(scratch)
    launcher = build_launcher(scratch)
    wine.start()
    try:
        relative = INSTALLED_FOLDER + "/" + os.path.basename(program)
        installed = os.path.join(wine.drive_c, relative)
        os.makedirs(os.path.dirname(installed), exist_ok=True)
        shutil.copy(program, installed)
        program_path = "C:\\" + relative.replace("/", "\\")
        keep = set(os.listdir(wine.drive_c))
        errors = os.path.join(scratch, "stderr.txt")
        env = dict(wine.env, WUX_PROGRAM=program_path, WUX_STDERR=windows_path(errors))

        results = {}
        for s in scenarios:
            root = wine.drive_c
            out = "C:\\" + s.outbound if s.outbound else "C:"
            clear_drive(root, keep)
            layout.lay_out(root, s, out)
            set_dos_attributes(root, s.outside)
            set_dos_attributes(os.path.join(root, s.outbound), s.files)
            env["WUX_COMMAND_LINE"] = command_line(s, f'"{program_path}"', out)
            run = subprocess.run([wine.wine, launcher], env=env, stdin=subprocess.DEVNULL,
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            problems = layout.check(root, s, out, run.stdout, ignore=keep)
            if run.returncode != 0:
                problems.append(f"exit status {run.returncode}: {run.stderr!r}")
            with open(errors, "rb") as h:
                written = h.read()
            if written:
                problems.append(f"wrote to standard error: {written!r}")
            results[s.name] = problems
        clear_drive(wine.drive_c, keep)
        return results
    finally:
        wine.stop()
