#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs or checks every command that README.md shows, so it cannot rot.

    run_readme.py [README]

Kinds of fenced block:
  sh           run, in order, from the top of the repository, line by line
               by bash (a line that fails fails the block), in
               a stand-in machine: absolute paths below /usr, /var, /etc and
               /opt point into a scratch root, HOME is a folder there, and
               sudo, apt, make install, man and crontab are stand-ins
               (shim.sh) that act inside that root. Before a block that names
               the sample outbound /var/spool/ftn/outbound it is laid out
               afresh from examples/outbound; an HTML comment right before
               the block, "README test: the outbound holds ...", gives held
               files instead.
  text output  what the sh block before it prints; compared line by line
               (report lines in any order, since directory order decides).
  bat          Windows and DOS commands, checked for consistency: each line
               is a known form, the program is the one the install step put
               in place, every run names the same outbound with nothing
               behind it (a shell leaves the blank before a redirection in
               the command tail), DOS names are 8.3.
  ini          a file of the sources quoted whole; the HTML comment before
               it, "README test: FILE as it stands", names the file, and the
               block must be that file as it stands.
  text         not a command (usage, layout, the banner).
Other documents (docs/recovery.md) are run the same way, without the checks
that only the README's first lines and packages need.
Prints one line per block and "N passed, N failed"; exits 1 on any failure.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from wuxtest import product, summary

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
HERE = os.path.dirname(os.path.abspath(__file__))
OUTBOUND = "/var/spool/ftn/outbound"
KINDS = {"sh", "text output", "bat", "ini", "text"}

# Commands that this suite does not run itself, and the file that does.
RUN_ELSEWHERE = {
    "./tests/install-deps.sh && make check": ".ci/run",  # would run this suite again
    "make dist": "tests/suites/80-dist.sh",             # builds every platform
}


class Block:
    def __init__(self, line, kind, text, note):
        self.line, self.kind, self.text, self.note = line, kind, text, note

    def commands(self):
        """The block's command lines, comments and blanks left out."""
        out = []
        for raw in self.text.splitlines():
            command = strip_comment(raw).strip()
            if command:
                out.append(command)
        return out


def strip_comment(line):
    """The line without a trailing `# comment` outside quotes."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "'\"":
            quote = c
        elif c == "#" and (i == 0 or line[i - 1] in " \t"):
            return line[:i]
    return line


def parse(path):
    blocks, lines = [], open(path, encoding="utf-8").read().split("\n")
    i, note = 0, None
    while i < len(lines):
        m = re.match(r"^```(.*)$", lines[i])
        if m:
            start, body = i + 1, []
            i += 1
            while i < len(lines) and lines[i] != "```":
                body.append(lines[i])
                i += 1
            blocks.append(Block(start, m.group(1).strip(), "\n".join(body) + "\n", note))
            note = None
        else:
            c = re.match(r"^<!-- README test: (.*) -->$", lines[i])
            if c:
                note = c.group(1)
            elif lines[i].strip():
                note = None
        i += 1
    return blocks


class Machine:
    """The stand-in machine the sh blocks run on."""

    def __init__(self, scratch):
        self.root = os.path.join(scratch, "root")
        self.home = os.path.join(self.root, "home", "sysop")
        for d in ("usr/local", "var/spool/ftn", "var/tmp", "etc/systemd/system", "opt", "home/sysop"):
            os.makedirs(os.path.join(self.root, d), exist_ok=True)
        shims = os.path.join(scratch, "shims")
        os.makedirs(shims)
        for name in ("sudo", "apt", "apt-get", "make", "man", "crontab", "systemctl"):
            os.symlink(os.path.join(HERE, "shim.sh"), os.path.join(shims, name))
        self.env = dict(os.environ)
        self.env.update({
            "HOME": self.home,
            "WUX_README_ROOT": self.root,
            "WUX_README_MAKE": shutil.which("make"),
            "PATH": os.pathsep.join([shims, self.path("/usr/local/bin"), self.path("/usr/bin"),
                                     os.environ["PATH"]]),
        })

    def path(self, host_path):
        return self.root + host_path

    def rewrite(self, text):
        return re.sub(r"(?<![\w./$~-])/(usr|var|etc|opt)(?=/)", lambda m: self.root + "/" + m.group(1), text)

    def unrewrite(self, text):
        return text.replace(self.root.upper(), "").replace(self.root, "")

    def run(self, script, cwd=TOP):
        # As typed at a prompt, line by line, but a line that fails ends it.
        lines = [f"{line} || exit 1" for line in script.splitlines() if line.strip()]
        return subprocess.run(["bash", "-c", self.rewrite("\n".join(lines))], cwd=cwd,
                              env=self.env, capture_output=True)

    def lay_out_outbound(self, note):
        """Lays out the sample outbound, changed as the note says; returns
        what the outbound must hold after the block, or None."""
        out = self.path(OUTBOUND)
        shutil.rmtree(out, ignore_errors=True)
        shutil.copytree(os.path.join(TOP, "examples", "outbound"), out)
        if note is None:
            return None
        if note not in OUTBOUNDS:
            raise Failure(f"no such outbound for the README test: {note}")
        lay_out, after = OUTBOUNDS[note]
        lay_out(out)
        return after


def held_alone_and_twin(out):
    # Held by a killed run: two with no twin, one of them in lower case as
    # wux leaves a lower-case host name; one whose *.WUX name came back.
    os.rename(os.path.join(out, "00A1FF02.WUX"), os.path.join(out, "00A1FF02.WU_"))
    os.rename(os.path.join(out, "00A1FF05.WUX"), os.path.join(out, "00a1ff05.wu_"))
    shutil.copy(os.path.join(out, "00A1FF03.WUX"), os.path.join(out, "00A1FF03.WU_"))


def flow_files_to_fix(out):
    with open(os.path.join(out, "0001000B.CLO"), "wb") as f:
        f.write(b"#C:\\OUT\\00A1FF04.WUX\n#C:\\OUT\\00A1FF05.WUX\n")
    with open(os.path.join(out, "0001000C.CLO"), "wb") as f:
        f.write(b"^C:\\OUT\\00a1ff05.wux\r\n")


def flow_files_to_fix_spellings(out):
    # Every spelling of .WUX that is not upper case names nothing, also on
    # a line whose first name is upper case; a name in a flow file that is
    # not *.CLO counts for nothing either.
    flow_files_to_fix(out)
    with open(os.path.join(out, "0001000C.CLO"), "wb") as f:
        f.write(b"^C:\\OUT\\00a1ff05.wux\r\n^C:\\OUT\\00A1FF04.Wux\r\n"
                b"#00A1FF02.WUX #00A1FF05.wUX\r\n#00A1FF03.WUX\r\n")
    with open(os.path.join(out, "0001000D.HLO"), "wb") as f:
        f.write(b"^C:\\OUT\\00A1FF04.WUX\r\n")


SAMPLE = ["00010002.PKT", "0001000A.CLO", "00A1FF02.WUX", "00A1FF03.WUX", "00A1FF04.WUX", "00A1FF05.WUX"]
# The outbounds that an HTML comment before a block can ask for: how each is
# laid out, and what it must hold after the block (None: not checked).
OUTBOUNDS = {
    "the outbound holds 00A1FF02.WU_ and 00a1ff05.wu_ alone and 00A1FF03.WU_ with its twin 00A1FF03.WUX":
        (held_alone_and_twin, sorted(["00010002.PKT", "0001000A.CLO", "00A1FF02.WUX", "00A1FF03.WUX",
                                      "00A1FF03.WU_", "00A1FF04.WUX", "00a1ff05.wux"])),
    "the outbound holds no held file": (lambda out: None, sorted(SAMPLE)),
    "the outbound also holds 0001000B.CLO with LF line ends and 0001000C.CLO that names 00a1ff05.wux":
        (flow_files_to_fix, sorted(SAMPLE + ["0001000B.CLO", "0001000C.CLO"])),
    "the outbound also holds 0001000B.CLO with LF line ends, 0001000C.CLO with .wux, .Wux, .wUX and .WUX, and 0001000D.HLO":
        (flow_files_to_fix_spellings, sorted(SAMPLE + ["0001000B.CLO", "0001000C.CLO", "0001000D.HLO"])),
}


class Failure(Exception):
    pass


def program_banner():
    out = subprocess.run([os.path.join(TOP, "dist", "wux")], capture_output=True).stdout
    return out.decode("latin-1").replace("\r", "").split("\n")[1]


def man_page_cron_line():
    page = open(os.path.join(TOP, "run", "wux.1"), encoding="utf-8").read()
    for line in page.splitlines():
        if re.match(r"^[0-9*]\S* \S+ \S+ \S+ \S+ ", line):
            return line.replace("\\e", "\\").replace("\\-", "-")
    raise Failure("run/wux.1 shows no crontab line")


def example_cron_line():
    lines = [l for l in open(os.path.join(TOP, "examples", "nightly", "wux.cron"), encoding="utf-8").read().splitlines()
             if l.strip() and not l.startswith("#")]
    if len(lines) != 1:
        raise Failure(f"examples/nightly/wux.cron holds {len(lines)} entries, not one")
    return lines[0]


CRON_FIELD = re.compile(r"^(\*|\d+(-\d+)?)(/\d+)?(,(\*|\d+(-\d+)?)(/\d+)?)*$")


def check_crontab(machine):
    table = machine.path("/var/spool/cron/crontab")
    entries = [l for l in open(table).read().splitlines() if l.strip() and not l.startswith("#")]
    if len(entries) != 1:
        raise Failure(f"the crontab holds {len(entries)} entries, not one")
    fields = entries[0].split(None, 5)
    if len(fields) != 6 or not all(CRON_FIELD.match(f) for f in fields[:5]):
        raise Failure(f"not a crontab entry: {entries[0]}")
    shown = machine.unrewrite(entries[0])
    if shown != man_page_cron_line():
        raise Failure(f"the README's crontab line differs from the manual page's:\n  {shown}\n  {man_page_cron_line()}")
    if shown != example_cron_line():
        raise Failure(f"the README's crontab line differs from examples/nightly/wux.cron:\n  {shown}\n  {example_cron_line()}")
    # What cron would run: sh with the user's HOME.
    machine.lay_out_outbound(None)
    run = subprocess.run(["sh", "-c", fields[5]], env=machine.env, capture_output=True)
    if run.returncode != 0:
        raise Failure(f"the crontab command failed: {run.stderr.decode(errors='replace')}")
    log = open(os.path.join(machine.home, "wux.log"), "rb").read().decode("latin-1")
    if "00A1FF02.WUX still in outbound\r\n" not in log:
        raise Failure(f"the nightly job's log shows no report: {log!r}")
    if os.path.exists(machine.path(OUTBOUND + "/00A1FF04.WUX")):
        raise Failure("the nightly job did not clean the outbound")


# What must exist below the stand-in root after a block that holds the key.
INSTALLS = {
    "apt install ./dist/wux_": ["/usr/bin/wux", "/usr/bin/wux-preview", "/usr/bin/wux-nightly",
                                "/usr/share/man/man1/wux.1.gz", "/usr/lib/systemd/system/wux@.service",
                                "/usr/lib/systemd/system/wux@.timer", "/usr/share/doc/wux/examples/wux.cron"],
    "tar -xzf dist/wux-": ["/usr/local/bin/wux", "/usr/local/bin/wux-preview", "/usr/local/bin/wux-nightly",
                           "/usr/local/share/man/man1/wux.1", "/usr/local/lib/systemd/system/wux@.service"],
    "sudo make install": ["/usr/local/bin/wux", "/usr/local/bin/wux-preview", "/usr/local/bin/wux-nightly",
                          "/usr/local/share/man/man1/wux.1", "/usr/local/lib/systemd/system/wux@.service",
                          "/usr/local/share/doc/wux/examples/wux.cron"],
}


def check_sh(block, machine, expected_output):
    commands = block.commands()
    script_lines = []
    for command in commands:
        elsewhere = RUN_ELSEWHERE.get(command)
        if elsewhere is None:
            script_lines.append(command)
            continue
        runner = open(os.path.join(TOP, elsewhere), encoding="utf-8").read()
        if not any(strip_comment(l).strip().endswith(command) for l in runner.splitlines()):
            raise Failure(f"'{command}' is said to run in {elsewhere}, which does not run it")
    if not script_lines:
        return "checked: run by " + ", ".join(RUN_ELSEWHERE[c] for c in commands)
    script = "\n".join(script_lines) + "\n"
    after = None
    if OUTBOUND in script:
        after = machine.lay_out_outbound(block.note)
    elif block.note is not None:
        raise Failure(f"the block does not use the outbound the comment lays out: {block.note}")
    expected_files = [p for key, paths in INSTALLS.items() if key in script for p in paths]
    if 'PREFIX="$HOME/.local"' in script:
        expected_files += ["/home/sysop/.local/bin/wux", "/home/sysop/.local/bin/wux-nightly",
                           "/home/sysop/.local/share/man/man1/wux.1"]
    for p in expected_files:
        if os.path.lexists(machine.path(p)):
            os.remove(machine.path(p))
    run = machine.run(script)
    if run.returncode != 0:
        raise Failure(f"exit status {run.returncode}\n{run.stdout.decode(errors='replace')}"
                      f"{run.stderr.decode(errors='replace')}")
    for p in expected_files:
        if not os.path.exists(machine.path(p)):
            raise Failure(f"{p} was not installed")
    if expected_output is not None:
        got = machine.unrewrite(run.stdout.decode("latin-1")).replace("\r", "").split("\n")
        want = expected_output.text.split("\n")
        head = 3 if len(want) > 3 and want[1].startswith("Wuxsweep ") else 0
        if got[:head] != want[:head] or sorted(got[head:]) != sorted(want[head:]):
            raise Failure("printed:\n" + "\n".join(got) + "\nREADME shows:\n" + "\n".join(want))
    if "crontab -" in script:
        check_crontab(machine)
    if after is not None:
        left = sorted(os.listdir(machine.path(OUTBOUND)))
        if left != after:
            raise Failure(f"after the block the outbound holds {left}, not {after}")
    return "ran" + (", output as shown" if expected_output is not None else "")


def is_83(name):
    return re.match(r'^[^ ."*+,/:;<=>?\[\\\]|]{1,8}(\.[^ ."*+,/:;<=>?\[\\\]|]{1,3})?$', name) is not None


class BatChecker:
    """What the Windows and DOS blocks say must agree with itself and the build."""

    def __init__(self):
        self.folders = {}   # program file name -> folder it was unpacked to
        self.runs = {}      # program -> set of outbounds it is run on
        self.recovered = set()  # folders whose held files a block renames back

    def program(self, path):
        m = re.match(r"^([A-Za-z]:\\(?:[^\\ ]+\\)*)(wux\.exe|WUX\.COM|wux-nightly\.bat|wux-preview\.bat)$", path)
        if not m:
            raise Failure(f"not a wux program path: {path}")
        folder, name = m.group(1).rstrip("\\"), m.group(2)
        if name.endswith(".bat"):
            # The batch forms run the wux.exe beside them, from the same zip.
            if self.folders.get("wux.exe") != folder:
                raise Failure(f"{path}: the zip with {name} was not unpacked to {folder}")
            self.runs.setdefault("wux.exe", set())
            return "wux.exe"
        if name == "WUX.COM":
            for part in path[3:].split("\\"):
                if not is_83(part):
                    raise Failure(f"{part} in {path} is no 8.3 name")
            folder = folder.upper()
        elif name not in self.folders:
            raise Failure(f"{path}: no block unpacks {name} before this")
        if name in self.folders and self.folders[name] != folder:
            raise Failure(f"{path}: {name} was put in {self.folders[name]}")
        self.folders.setdefault(name, folder)
        return name

    def run_line(self, words):
        # PROGRAM [>LOG] OUTBOUND: the whole rest of the line is the outbound,
        # so a redirection behind it would leave a blank at its end.
        if len(words) > 1 and words[1].startswith(">"):
            redirect = words[1:3] if words[1] == ">" else words[1:2]
            words = words[:1] + words[1 + len(redirect):]
            # Standard error to the same log, so the reasons of the batch
            # forms stay beside the report.
            if len(words) > 1 and words[1] == "2>&1":
                words = words[:1] + words[2:]
        if len(words) != 2:
            raise Failure(f"a run of wux takes one outbound, with nothing behind it: {' '.join(words)}")
        name = self.program(words[0])
        outbound = words[1]
        if not re.match(r"^[A-Za-z]:\\[^<>|\"]*$", outbound):
            raise Failure(f"the outbound {outbound} is no full DOS path")
        if name == "WUX.COM" and not all(is_83(p) for p in outbound[3:].split("\\")):
            raise Failure(f"the outbound {outbound} has a name that is not 8.3")
        self.runs.setdefault(name, set()).add(outbound)

    def check(self, block):
        make_rules = open(os.path.join(TOP, "Makefile"), encoding="utf-8").read()
        for command in block.commands():
            words = command.split()
            head = words[0].lower()
            if command.upper() == "@ECHO OFF" or words[0].upper() == "REM":
                continue
            if head == "mkdir" and len(words) == 2:
                continue
            if head == "tar" and words[1] == "-xf" and words[3] == "-C" and len(words) == 5:
                # The Makefile names the archives with $(VERSION).
                version = product.VERSION
                if words[2].replace(version, "$(VERSION)") not in make_rules:
                    raise Failure(f"make dist makes no {words[2]}")
                if words[2] == f"wux-{version}-windows.zip":
                    self.folders["wux.exe"] = words[4]
                continue
            if words[0].upper() == "REN" and len(words) == 3:
                folder, held = words[1].rsplit("\\", 1)
                restored = words[2]
                if not (held.endswith(".WU_") and restored == held[:-1] + "X" and is_83(held)):
                    raise Failure(f"{command} does not rename a held file back")
                self.recovered.add(folder)
                continue
            # Every held file renamed back, by the shell's own loop: ren
            # never replaces a file, so one with a twin stays held.
            m = (re.match(r'^for %f in \(([A-Za-z]:\\[^ ()]*)\\\*\.WU_\) do ren "%f" \*\.WUX$', command)
                 or re.match(r'^FOR %F IN \(([A-Z]:\\[^ ()]*)\\\*\.WU_\) DO REN %F \*\.WUX$', command))
            if m:
                self.recovered.add(m.group(1))
                continue
            if head == "schtasks":
                m = re.match(r'^schtasks /Create /TN "[^"]+" /SC DAILY /ST \d\d:\d\d /RU \S+ /RP \* '
                             r'/TR "cmd /c ([^"]+)"$', command)
                if not m:
                    raise Failure(f"not a daily task run as an account of its own: {command}")
                # The batch forms write their reasons to standard error.
                if ".bat " in m.group(1) and " 2>&1 " not in m.group(1):
                    raise Failure(f"the task's log keeps only standard output: {command}")
                self.run_line(m.group(1).split())
                continue
            if re.match(r"^[A-Za-z]:\\", words[0]):
                self.run_line(words)
                continue
            raise Failure(f"no check for this command: {command}")
        for name, outbounds in self.runs.items():
            if len(outbounds) != 1:
                raise Failure(f"{name} is run on different outbounds: {sorted(outbounds)}")
        return "checked"

    def check_recovered(self):
        """The folders of the by-hand recovery are outbounds that wux runs on."""
        run_on = set().union(*self.runs.values()) if self.runs else set()
        for folder in sorted(self.recovered):
            if folder not in run_on:
                raise Failure(f"held files are renamed back in {folder}, which no run cleans")
        return f"{len(self.recovered)} folders, each one a run cleans"


def heading_anchor(heading):
    # As GitHub forms it: lower case, punctuation but `-` and `_` dropped,
    # blanks become `-`.
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def check_anchors(text, base=TOP):
    """Every link to a heading (#anchor) and to a file of the sources leads
    somewhere; a file's link is taken from the document's own folder, BASE."""
    outside = re.sub(r"```.*?```", "", text, flags=re.S)
    anchors = {heading_anchor(h) for h in re.findall(r"^#+ (.*)$", outside, flags=re.M)}
    for target in re.findall(r"\]\(([^)\s]+)\)", outside):
        if target.startswith("#"):
            if target[1:] not in anchors:
                raise Failure(f"no heading for the link {target}")
        elif not re.match(r"^[a-z]+:", target) and not os.path.exists(os.path.join(base, target.split("#")[0])):
            raise Failure(f"the link {target} leads to no file of the sources")
    return "every one leads to a heading or a file"


def check_quoted_file(block):
    m = re.match(r"^(\S+) as it stands$", block.note or "")
    if not m:
        raise Failure('a quoted file needs "<!-- README test: FILE as it stands -->" before it')
    text = open(os.path.join(TOP, m.group(1)), encoding="utf-8").read()
    if block.text != text:
        raise Failure(f"the block is not {m.group(1)} as it stands")
    return f"{m.group(1)} as it stands"


def main():
    readme = sys.argv[1] if len(sys.argv) > 1 else os.path.join(TOP, "README.md")
    blocks = parse(readme)
    scratch = tempfile.mkdtemp(prefix="wux-readme-")
    machine = Machine(scratch)
    bat = BatChecker()
    passed = failed = 0
    version = product.VERSION
    text = open(readme, encoding="utf-8").read()
    checks = []
    is_readme = os.path.basename(readme) == "README.md"
    # The README's first two lines of commands: build and run the sample;
    # install the test dependencies and run every suite, which is what CI runs.
    first = blocks[0].commands() if blocks and is_readme else []
    if is_readme:
        checks.append(("the first block", lambda: first_block(first)))
        for name in sorted(set(re.findall(r"wux_[0-9.]+_amd64\.deb|wux-[0-9.]+-linux-x86_64\.tar\.gz", text))):
            checks.append((name, lambda name=name: (version in name) or fail(f"{name} is not version {version}")))
        checks.append(("docs/recovery.md link", lambda: "(docs/recovery.md)" in text or fail("no link to docs/recovery.md")))
    for i, block in enumerate(blocks):
        label = f"line {block.line}: {block.kind or '(no kind)'}"
        if block.kind not in KINDS:
            checks.append((label, lambda b=block: fail(f"fenced block of unknown kind '{b.kind}'")))
        elif block.kind == "sh" and i == 0 and is_readme:
            checks.append((label, lambda: run_first(machine, first)))
        elif block.kind == "sh":
            nxt = blocks[i + 1] if i + 1 < len(blocks) and blocks[i + 1].kind == "text output" else None
            checks.append((label, lambda b=block, n=nxt: check_sh(b, machine, n)))
        elif block.kind == "text output":
            prev = blocks[i - 1] if i else None
            checks.append((label, lambda p=prev: "compared" if p is not None and p.kind == "sh"
                           else fail("output shown after no sh block")))
        elif block.kind == "bat":
            checks.append((label, lambda b=block: bat.check(b)))
        elif block.kind == "ini":
            checks.append((label, lambda b=block: check_quoted_file(b)))
        elif block.kind == "text" and "Wuxsweep v" in block.text:
            checks.append((label, lambda b=block: "banner as printed" if b.text.split("\n")[1] == program_banner()
                           else fail(f"the banner shown is not {program_banner()!r}")))
    checks.append(("links to headings", lambda: check_anchors(text, os.path.dirname(os.path.abspath(readme)))))
    if is_readme and any(b.kind == "bat" for b in blocks):
        checks.append(("by-hand recovery folders", bat.check_recovered))
    for label, check in checks:
        try:
            note = check()
            passed += 1
            print(f"ok   {label}: {note if isinstance(note, str) else 'checked'}")
        except Exception as e:  # a check that breaks fails, and the others still run
            failed += 1
            print(f"FAIL {label}: {e}")
    status = summary("readme", passed, failed)
    if failed == 0:
        shutil.rmtree(scratch, ignore_errors=True)
    else:
        print(f"stand-in machine kept in {scratch}")
    return status


def fail(message):
    raise Failure(message)


def first_block(commands):
    want = ["./tests/install-build-deps.sh && make && examples/try.sh", "./tests/install-deps.sh && make check"]
    if commands != want:
        raise Failure(f"the README's first commands are {commands}, not {want}")
    return "build-and-run and test lines in place"


def run_first(machine, commands):
    # Line 1 runs here; line 2 is what .ci/run runs (and would run this suite).
    block = Block(4, "sh", "\n".join(commands) + "\n", None)
    return check_sh(block, machine, None)


if __name__ == "__main__":
    sys.exit(main())
