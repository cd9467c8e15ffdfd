#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Property test: many random outbounds, each swept by one run of wux, and
after each run the invariants of the tool checked against what the flow
files name (wuxtest/flow_model.py, worked out apart from the program):

- every file a flow file names survives, under its host name, with its bytes;
- every visible unnamed *.WUX that could be deleted is gone, unless the sweep
  stopped at a file it could not delete (then nothing that could not be
  deleted is gone), or a named file could not be held or a flow line was
  longer than the string space (then nothing is);
- a *.WUX file whose held name is taken by a file or a folder survives a full
  run, named or not, with its bytes;
- the report lists exactly the *.WUX files left;
- no held file (*.WU_) is left except one whose restore would have replaced
  an entry; without any ".WUX" mention held files stay untouched;
- nothing but *.WUX and *.WU_ files changes, inside or outside the outbound.

    run_property.py --program dist/wux [--seed N] [--count 300] [--wrapper W]

Prints its seed first; a failure names the seed and the outbound's number,
and keeps that outbound's folder.
"""
import argparse
import collections
import os
import random
import shlex
import shutil
import stat
import subprocess
import sys
import tempfile
import time

from wuxtest import flow_model as fm
from wuxtest import product, summary

BANNER = product.BANNER


def case_variant(rng, name):
    """Upper, lower or mixed case; the extension in one case (or as "Wux"),
    since a restore gives the letter that replaced "_" the case of the one
    in front of it."""
    base, ext = name.split(".")
    base = rng.choice([base, base.lower(), "".join(rng.choice([c.lower(), c]) for c in base)])
    return base + "." + rng.choice([ext, ext.lower(), ext.title()])


def generate(rng, out, root):
    """Lays out a random outbound; returns nothing, the folder is the truth."""
    bases = ["%08X" % rng.randrange(0x00A1FF00, 0x00A1FF10) for _ in range(rng.randrange(1, 12))]
    used = set()

    def put(name, data=None, readonly=False, kind="file"):
        if name.upper() in used:
            return
        used.add(name.upper())
        path = os.path.join(out, name)
        if kind == "file":
            with open(path, "wb") as f:
                f.write(data if data is not None else f"{name} {rng.random()}".encode())
            if readonly:
                os.chmod(path, 0o444)
        elif kind == "dir":
            os.mkdir(path)
        elif kind == "fifo":
            os.mkfifo(path)

    for base in bases:
        roll = rng.random()
        if roll < 0.75:
            put(case_variant(rng, base + ".WUX"), readonly=rng.random() < 0.08)
        elif roll < 0.8:
            put(base + ".WUX", kind=rng.choice(["dir", "fifo"]))
        if rng.random() < 0.15:
            put(case_variant(rng, base + ".WU_"), readonly=rng.random() < 0.2,
                kind=rng.choice(["file", "file", "file", "dir"]))
    # Entries the program cannot see, and some it sees but never sweeps.
    for name in rng.sample(["abcdefghij.wux", "a b.wux", "x.wuxy", "bundle.wux.tmp",
                            "00A1FF02.PKT", "README", "0.WUX", ".WUX"], rng.randrange(0, 4)):
        put(name)
    if rng.random() < 0.15:
        dupe = rng.choice(bases) + ".WUX"
        if dupe.upper() not in used:
            put(dupe.lower())
            used.discard(dupe.upper())
            put(dupe.upper())

    prefixes = ["", "", "^", "#", "~", "C:\\OUT\\", "D:\\ELSE\\", "../", "\x00\x1a\xff"]
    ends = ["\r\n", "\r\n", "\r", "\n", ""]
    for flow in rng.sample(["A.CLO", "b.clo", "00A1FF02.CLO", "Mixed.Clo"], rng.randrange(0, 4)):
        text = None
        # Long lines that run into each other can come so close to the
        # string space that the model cannot tell what the run sees.
        while text is None or fm.seen([text.encode("latin-1")]) is None:
            text = flow_text(rng, bases, prefixes, ends)
        put(flow, text.encode("latin-1"))
    with open(os.path.join(root, "OUTSIDE.WUX"), "wb") as f:
        f.write(b"outside")


def flow_text(rng, bases, prefixes, ends):
    """The lines of one random flow file."""
    text = ""
    for _ in range(rng.randrange(0, 7)):
        roll = rng.random()
        base = rng.choice(bases + ["%08X" % rng.randrange(0x00A1FF00, 0x00A1FF10)])
        if roll < 0.6:
            line = rng.choice(prefixes) + rng.choice([base, base, base.lower()]) + ".WUX"
        elif roll < 0.7:
            line = base + ".wux"
        elif roll < 0.78:
            line = "AB.WUX"
        elif roll < 0.85:
            line = "X:" + base[2:] + ".WUX"
        elif roll < 0.92:
            line = base + ".WUX " + rng.choice(bases) + ".WUX"
        else:
            line = "".join(chr(rng.randrange(256)) for _ in range(rng.randrange(40)))
        if rng.random() < 0.03:
            # A long line: one seen whole, or one longer than the string
            # space, whose rest may hold the mention.
            filler = rng.choice("x \x00\n") * rng.choice(
                [rng.randrange(3000, fm.STRING_SPACE - fm.OWN_STRINGS - 100),
                 rng.randrange(fm.STRING_SPACE + 1, 2 * fm.STRING_SPACE)])
            line = rng.choice([filler + line, line + filler])
        text += line + rng.choice(ends)
    return text


def listing(folder):
    """{host name: (kind, bytes or None, read-only)}"""
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        st = os.stat(path) if os.path.exists(path) else os.lstat(path)
        if stat.S_ISREG(st.st_mode):
            with open(path, "rb") as f:
                found[name] = ("file", f.read(), not st.st_mode & stat.S_IWUSR)
        else:
            found[name] = ("dir" if stat.S_ISDIR(st.st_mode) else "other", None, False)
    return found


class View:
    """The outbound as the program sees it: upper-case 8.3 names."""

    def __init__(self, entries):
        self.entries = entries
        self.taken = {}  # upper name -> host names (8.3 host names only)
        for name in entries:
            if fm.is_short_name(os.fsencode(name)):
                self.taken.setdefault(name.upper(), []).append(name)

    def visible(self, upper, kinds=("file",)):
        hosts = self.taken.get(upper, [])
        return hosts[0] if len(hosts) == 1 and self.entries[hosts[0]][0] in kinds else None

    def files(self, ext):
        return {u: h for u, hs in self.taken.items() if u.endswith(ext)
                for h in [self.visible(u)] if h is not None}


def twin(upper):
    return upper[:-1] + ("_" if upper.endswith("X") else "X")


def check(out, before, after, output, outcomes):
    """The problems with one run, as a list of texts; counts the kind of run
    in `outcomes`."""
    problems = []
    vb, va = View(before), View(after)
    wux_before, wux_after = vb.files(".WUX"), va.files(".WUX")
    held_before, held_after = vb.files(".WU_"), va.files(".WU_")
    flows = [before[h][1] for u, h in vb.files(".CLO").items()]
    if not output.startswith(BANNER):
        return ["no banner"]
    lines = [line for line in output[len(BANNER):].split(b"\r\n")]
    if lines[-1] != b"":
        problems.append("output does not end in CR LF")
    lines = lines[:-1]
    prefix = fm.upper(os.fsencode(out)) + b"\\"

    # Whatever is not a visible *.WUX or *.WU_ file stays exactly as it was.
    swept = set(wux_before.values()) | set(held_before.values())
    for name, entry in before.items():
        if name not in swept and after.get(name) != entry:
            problems.append(f"{name!r} changed, which is no visible *.WUX or *.WU_ file")
    for name, entry in after.items():
        if name in before:
            continue
        sources = [h for u, h in vb.taken.items() for h in h if u == twin(name.upper())]
        if not (name.upper().endswith((".WUX", ".WU_")) and any(before[s][1] == entry[1] for s in sources)):
            problems.append(f"{name!r} appeared")

    if not wux_before:
        outcomes["nothing to process"] += 1
        if lines != [b"Nothing to process"] or after != before:
            problems.append("no *.WUX: expected 'Nothing to process' and no change")
        return problems
    if not flows:
        outcomes["kill everything"] += 1
        if lines != [b"Killing " + prefix + b"*.WUX"]:
            problems.append(f"no flow file: expected the Killing line, got {lines!r}")
        stopped = any(before[h][2] for h in wux_before.values())
        for upper, host in wux_before.items():
            if upper in wux_after and not stopped:
                problems.append(f"{host} survived the kill of everything")
            if before[host][2] and host not in after:
                problems.append(f"read-only {host} was deleted")
        return problems

    # A name past the part of a line that is seen is still a named file; but
    # only a mention in that part makes the run restore held files.
    named, _ = fm.named(flows)
    named = {n.decode("latin-1") for n in named}
    seen = fm.seen(flows)
    if seen is None:
        return problems + ["a flow line so close to the string space that the model cannot tell"]
    whole, any_mention = seen
    # A line not seen whole, or a named file that cannot be held and whose
    # held name does not show a held file, means nothing may be deleted.
    cautious = not whole
    for n in named:
        taken = vb.taken.get(twin(n), [])
        if (vb.visible(n, ("dir",)) or (vb.visible(n) and taken)) and not vb.visible(twin(n)):
            cautious = True
    for n in named:
        host = wux_before.get(n)
        if host is not None and after.get(host) != before[host]:
            problems.append(f"named file {host} lost or changed")
    spared = {u for u in wux_before if vb.visible(twin(u), ("file", "dir"))}
    # Such a file may be one a flow file names that could not be held.
    for upper in spared:
        host = wux_before[upper]
        if after.get(host) != before[host]:
            problems.append(f"{host} lost or changed although its held name is taken")
    unnamed = {u: h for u, h in wux_before.items() if u not in named and u not in spared}
    stopped = any(before[h][2] for h in unnamed.values())
    long_line = any(len(line) > 3000 for data in flows for line in fm.lines(data))
    outcomes["full run" + (", a line not seen whole" if not whole else
                           ", a long line seen whole" if long_line else "")
             + (", a named file not held" if cautious and whole else "")
             + (", the sweep stopped" if stopped else "")
             + (", stale held files" if held_before else "")] += 1
    for upper, host in unnamed.items():
        gone = host not in after
        if cautious and gone:
            problems.append(f"{host} deleted although a named file could not be held")
        elif not cautious and not stopped and not gone:
            problems.append(f"unnamed {host} survived")
        elif before[host][2] and gone:
            problems.append(f"read-only {host} was deleted")

    reported = {line for line in lines}
    expected = {prefix + u.encode("latin-1") + b" still in outbound" for u in wux_after}
    if reported != expected or len(lines) != len(reported):
        problems.append(f"report {sorted(reported)} is not the *.WUX files left {sorted(expected)}")
    if any_mention:
        for upper, host in held_after.items():
            if not va.taken.get(twin(upper)):
                problems.append(f"held file {host} left though its restore replaces nothing")
    else:
        for upper, host in held_before.items():
            if after.get(host) != before[host]:
                problems.append(f"held file {host} touched without any .WUX mention")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--count", type=int, default=300)
    parser.add_argument("--wrapper", default="")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else int(time.time())
    print(f"property test: seed {seed}, {args.count} outbounds", flush=True)
    program = os.path.abspath(args.program)
    wrapper = shlex.split(args.wrapper)
    scratch = tempfile.mkdtemp(prefix="wux-property-")
    failed = 0
    outcomes = collections.Counter()
    for index in range(args.count):
        rng = random.Random(f"{seed}/{index}")
        root = os.path.join(scratch, f"o{index:04d}")
        out = os.path.join(root, "OUT")
        os.makedirs(out)
        generate(rng, out, root)
        before, outside = listing(out), listing(root)
        run = subprocess.run(wrapper + [program, out], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=120)
        problems = check(out, before, listing(out), run.stdout, outcomes)
        if run.returncode != 0 or run.stderr:
            problems.append(f"status {run.returncode}, standard error {run.stderr[-500:]!r}")
        if {k: v for k, v in listing(root).items() if k != "OUT"} != \
                {k: v for k, v in outside.items() if k != "OUT"}:
            problems.append("outside the outbound changed")
        if problems:
            failed += 1
            print(f"FAIL seed {seed} outbound {index} ({root}):")
            for name, entry in sorted(before.items()):
                print(f"       before {name!r}: {entry[0]}{' read-only' if entry[2] else ''} "
                      f"{(entry[1] or b'')[:80]!r}")
            for p in problems:
                print(f"     {p}")
        else:
            for dirpath, dirnames, filenames in os.walk(root):
                os.chmod(dirpath, 0o700)
            shutil.rmtree(root)
    for kind, n in sorted(outcomes.items()):
        print(f"  {n:4d} {kind}")
    if not failed:
        shutil.rmtree(scratch)
    return summary(f"property test: seed {seed}", args.count - failed, failed)


if __name__ == "__main__":
    sys.exit(main())
