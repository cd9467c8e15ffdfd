# SPDX-License-Identifier: MIT
"""Scenario data, laying an outbound out on disk, and checking the result.

Shared by every platform driver. A scenario's folder on disk is its drive
root: the outbound is the folder `outbound` below it (default "OUT"; nested
folders are separated by backslashes, as in "MAIL\\OUT"), and `outside`
files sit in the root next to it, so the check of the whole tree also shows
that nothing outside the outbound was touched.
"""
import os
import re
import shutil
import stat

from wuxtest import product

PLATFORMS = ("unix", "dos", "windows")
BANNER = ["", product.BANNER_LINE, ""]


def to_bytes(text):
    """Scenario texts are byte strings written as TOML strings: each code
    point below 256 is one byte (so "\\u00e9" is the byte 0xE9)."""
    return text.encode("latin-1")


def upper_dos(text):
    return "".join(chr(ord(c) & ~0x20) if "a" <= c <= "z" else c for c in text)


class FileSpec:
    """One entry of an outbound or of the drive root.

    kind: "file" (default), "dir", "fifo", "socket", "symlink" (to `target`,
    a path relative to the entry's folder). `bytes` defaults to the name, so
    every file's content tells where it came from. `readonly`, `hidden` and
    `system` set DOS attributes where the platform has them."""

    def __init__(self, raw):
        self.name = raw["name"]
        self.kind = raw.get("kind", "file")
        self.bytes = raw.get("bytes", self.name)
        self.readonly = raw.get("readonly", False)
        self.hidden = raw.get("hidden", False)
        self.system = raw.get("system", False)
        self.target = raw.get("target")
        unknown = set(raw) - {"name", "kind", "bytes", "readonly", "hidden", "system", "target"}
        if unknown:
            raise SystemExit(f"unknown file keys {sorted(unknown)} in {raw}")


class Deviation:
    """What an emulator does differently from the real platform, and the
    runs (a platform, or a platform and the kind of drive, such as
    "dos-folder") where it does."""

    def __init__(self, name, raw):
        self.name = name
        self.what = raw["what"]
        self.runs = raw["runs"]
        unknown = set(raw) - {"what", "runs"}
        if unknown:
            raise SystemExit(f"unknown keys {sorted(unknown)} in deviation {name}")


class Scenario:
    def __init__(self):
        self.name = ""
        self.why = ""
        self.args = None  # the command tail; None for no argument at all
        self.argv = None  # Unix only: the separate words of the command line
        self.outbound = "OUT"
        self.cwd = ""  # the current folder below the drive root; DOS drivers only
        self.files = []
        self.outside = []
        self.output = []
        self.after = None  # None: the outbound is unchanged
        self.platforms = list(PLATFORMS)
        self.skip = {}
        self.unordered = False

    @staticmethod
    def from_table(raw):
        s = Scenario()
        s.name = raw["name"]
        s.why = raw.get("why", "")
        s.args = raw.get("args")
        s.argv = raw.get("argv")
        s.outbound = raw.get("outbound", "OUT")
        s.cwd = raw.get("cwd", "")
        s.files = [FileSpec(f) for f in raw.get("files", [])]
        s.outside = [FileSpec(f) for f in raw.get("outside", [])]
        s.output = raw["output"]
        s.after = raw.get("after")
        s.platforms = raw.get("platforms", list(PLATFORMS))
        s.skip = raw.get("skip", {})
        s.unordered = raw.get("unordered", False)
        unknown = set(raw) - {"name", "why", "args", "argv", "outbound", "cwd", "files", "outside",
                              "output", "after", "platforms", "skip", "unordered"}
        if unknown:
            raise SystemExit(f"unknown keys {sorted(unknown)} in scenario {s.name}")
        for p in list(s.platforms) + list(s.skip):
            if p not in PLATFORMS:
                raise SystemExit(f"unknown platform {p} in scenario {s.name}")
        return s

    def skip_reason(self, platform, run=None, deviations=None):
        """Why the scenario does not run on `run` (one of the platform's
        runs, such as "dos-image"; the platform itself by default), or None.
        A skip that names a deviation skips only the runs that have it; any
        other text skips every run of its platform."""
        run = run or platform
        if platform not in self.platforms:
            return "does not apply to this platform"
        reason = self.skip.get(platform)
        if reason is None:
            return None
        deviation = (deviations or {}).get(reason)
        if deviation is None:
            return reason
        if run not in deviation.runs:
            return None
        return f"deviation {reason}: {deviation.what}"


    def expand(self, text, out):
        """`{out}` is the outbound's path as the platform's argument gives it,
        `{OUT}` the same upper-cased, as the program prints it; `{c*N}` is N
        copies of the character c."""
        text = re.sub(r"\{(.)\*([0-9]+)\}", lambda m: m.group(1) * int(m.group(2)), text)
        return text.replace("{out}", out).replace("{OUT}", upper_dos(out))

    def expected_output(self, out):
        lines = BANNER + [self.expand(line, out) for line in self.output]
        return to_bytes("".join(line + "\r\n" for line in lines))

    def expected_after(self, out):
        """{name: bytes} of the outbound's regular files afterwards, plus the
        names of the other entries, which must be left alone."""
        before = {f.name: f for f in self.files}
        if self.after is None:
            return {f.name: self._content(f, out) for f in self.files}
        expected = {}
        for entry in self.after:
            if isinstance(entry, str):
                if entry not in before:
                    raise SystemExit(f"{self.name}: after names {entry}, which was not there before")
                expected[entry] = self._content(before[entry], out)
            else:
                expected[entry["name"]] = to_bytes(self.expand(entry["bytes"], out))
        return expected

    def _content(self, f, out):
        if f.kind == "file":
            return to_bytes(self.expand(f.bytes, out))
        return f"<{f.kind}>"


def write_entries(folder, specs, scenario, out):
    os.makedirs(folder, exist_ok=True)
    for f in specs:
        path = os.path.join(folder, f.name)
        if f.kind == "file":
            with open(path, "wb") as h:
                h.write(to_bytes(scenario.expand(f.bytes, out)))
            if f.readonly:
                os.chmod(path, 0o444)
        elif f.kind == "dir":
            os.mkdir(path)
        elif f.kind == "fifo":
            os.mkfifo(path)
        elif f.kind == "socket":
            import socket
            s = socket.socket(socket.AF_UNIX)
            s.bind(path)
            s.close()
        elif f.kind == "symlink":
            os.symlink(f.target, path)
        else:
            raise SystemExit(f"unknown kind {f.kind}")


def outbound_folder(root, scenario):
    """The outbound's folder on disk below the drive root `root`."""
    return os.path.join(root, *scenario.outbound.split("\\"))


def lay_out(root, scenario, out):
    """Builds the drive root `root` for a scenario."""
    write_entries(root, scenario.outside, scenario, out)
    write_entries(outbound_folder(root, scenario), scenario.files, scenario, out)


def read_entries(folder):
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.islink(path):
            found[name] = "<symlink>"
        elif os.path.isdir(path):
            found[name] = "<dir>"
        elif stat.S_ISFIFO(os.lstat(path).st_mode):
            found[name] = "<fifo>"
        elif stat.S_ISSOCK(os.lstat(path).st_mode):
            found[name] = "<socket>"
        else:
            with open(path, "rb") as h:
                found[name] = h.read()
    return found


def check(root, scenario, out, output, ignore=()):
    """Compares what a run printed and left behind; returns the problems.
    `ignore` names root entries the driver itself put there."""
    problems = []
    expected = scenario.expected_output(out)
    if scenario.unordered:
        # Only the report lines may come in another order.
        expected = b"".join(sorted(expected.splitlines(keepends=True)))
        output = b"".join(sorted(output.splitlines(keepends=True)))
    if output != expected:
        problems.append(f"output differs:\n       expected {expected!r}\n       got      {output!r}")
    after = read_entries(outbound_folder(root, scenario))
    want = scenario.expected_after(out)
    if scenario.outbound == "":
        for f in scenario.outside:
            want[f.name] = scenario._content(f, out)
    for name in ignore:
        after.pop(name, None)
    if after != want:
        missing = sorted(set(want) - set(after))
        extra = sorted(set(after) - set(want))
        changed = sorted(n for n in set(want) & set(after) if want[n] != after[n])
        problems.append(f"outbound afterwards differs: missing {missing}, unexpected {extra}, "
                        f"changed {changed}")
    if scenario.outbound:
        rest = read_entries(root)
        rest.pop(scenario.outbound.split("\\")[0], None)
        for name in ignore:
            rest.pop(name, None)
        want_rest = {f.name: scenario._content(f, out) for f in scenario.outside}
        if rest != want_rest:
            problems.append(f"outside the outbound changed: {sorted(rest)} != {sorted(want_rest)}")
    return problems


def remove_tree(path):
    def writable(func, p, _):
        os.chmod(p, 0o700)
        func(p)
    for dirpath, dirnames, filenames in os.walk(path):
        for n in filenames + dirnames:
            p = os.path.join(dirpath, n)
            if not os.path.islink(p):
                os.chmod(p, 0o700)
    shutil.rmtree(path, onerror=writable)
