#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The wux benchmark: dist/wux against the floor program on synthetic outbounds.

    run_bench.py [--sizes "1000 10000 100000 1000000"] [--reps N]
                 [--work-dir DIR] [--ext4-dir DIR] [--windows-figures FILE]
                 [--markdown BENCHMARKS.md --plot bench/time-per-file.png]
                 [--no-shell-loop]

With --ext4-dir every size is measured a second time with the outbounds in
that folder (an ext4 file system), and the markdown has a table for each.
--windows-figures takes the JSON that tests/bench/windows_outbound.py wrote
(`make bench-windows`): the Windows build under Wine.

For each size and each letter case of the host names it builds one outbound
(bench/outbound_gen.cpp), then runs the floor program and wux on it in turn,
several times, restoring the outbound between runs and checking after every
run that it holds exactly what a correct run leaves. Wall time and peak memory
come from the timed runs; system calls are counted in one more run of each
under `strace -c -f`, which is kept apart because tracing slows a program
down. Prints the table; with --markdown it also writes BENCHMARKS.md and, with
--plot, a PNG of time per file against outbound size (gnuplot).
"""
import argparse
import datetime
import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)

SERIES = ("upper", "lower")
PROGRAMS = ("floor", "wux")
# Repetitions per size unless --reps says otherwise: more where a run is short,
# at 10,000 files enough for a mean of user time that is only a few clock
# ticks a run, and at 100,000 files, where the bounds are judged, enough that
# one slow run beside another program's work does not move the median.
DEFAULT_REPS = {1000: 21, 10000: 31, 100000: 15, 1000000: 3}
SHELL_LOOP_SIZE = 10000
SHELL_LOOP = 'for f in *.WUX; do grep -q "$f" *.CLO || rm "$f"; done'
# The obvious script a sysop would write instead of wux: collect the bases the
# flow files name, delete every other *.WUX. No file is held, so nothing is
# renamed; a run killed between the two steps loses nothing either, but one
# that a mailer overlaps can delete a file queued meanwhile.
SYSOP_SCRIPT = (
    "cat *.[Cc][Ll][Oo] | tr -d '\\r' | sed 's|^[#^~]\\{0,1\\}\\(.*[/\\\\]\\)\\{0,1\\}||' "
    "| tr a-z A-Z | sort -u > ../named.txt && "
    "ls -f | grep -i '\\.wux$' | awk 'NR == FNR { named[$0]; next } !(toupper($0) in named)' "
    "../named.txt - | xargs -r rm -f --")
SYSOP_REPS = 3


def log(text):
    print(text, file=sys.stderr, flush=True)


class Bench:
    def __init__(self, args):
        self.args = args
        self.gen = os.path.abspath(args.gen)
        self.launcher = os.path.abspath(args.launcher)
        self.programs = {"floor": os.path.abspath(args.floor), "wux": os.path.abspath(args.wux)}
        self.root = None

    # -- outbounds ---------------------------------------------------------

    def pick_root(self, sizes, work_dir=None):
        """A fresh folder on tmpfs when it has room for the largest outbound, else /tmp."""
        largest = max(sizes + ([SHELL_LOOP_SIZE] if self.args.shell_loop else []))
        entries = int(largest * 1.1) + 1000
        need_bytes = largest * 40 + (64 << 20)  # the flow files, with room to spare
        for base in ([work_dir] if work_dir else ["/dev/shm", "/tmp"]):
            try:
                st = os.statvfs(base)
            except OSError:
                continue
            if st.f_bavail * st.f_frsize >= need_bytes and (st.f_favail == 0 or st.f_favail >= entries):
                self.root = tempfile.mkdtemp(prefix="wux-bench-", dir=base)
                self.fs = fs_type(base)
                return
        raise SystemExit(f"run_bench: no file system with room for the outbounds ({work_dir or 'tmpfs'})")

    def gen_call(self, mode, folder, size, case):
        return subprocess.run([self.gen, mode, folder, str(size), case], cwd=self.root,
                              stdout=subprocess.PIPE, text=True, check=False)

    def must(self, mode, folder, size, case):
        done = self.gen_call(mode, folder, size, case)
        if done.returncode != 0:
            raise SystemExit(f"run_bench: outbound_gen {mode} {folder} failed")
        return done.stdout

    def facts(self, size, case):
        text = self.must("facts", "-", size, case)
        return {k: int(v) for k, v in (item.split("=") for item in text.split())}

    # -- runs --------------------------------------------------------------

    def command(self, program, folder, case):
        # The full path, as a nightly job would name its outbound.
        words = [self.programs[program], os.path.join(self.root, folder)]
        if program == "floor" and case == "lower":
            words.append("--lower")
        return words

    def timed_run(self, words, cwd):
        """Wall time (s), peak resident memory (KiB), user and system time (s) of one run."""
        done = subprocess.run([self.launcher, "/dev/null", shutil.which(words[0]) or words[0]]
                              + words[1:], cwd=cwd, stdout=subprocess.PIPE, text=True, check=True)
        wall_ns, rss, user_ns, sys_ns, status = (int(v) for v in done.stdout.split())
        if status != 0:
            raise SystemExit(f"run_bench: {words[0]} exited {status}")
        return wall_ns / 1e9, rss, user_ns / 1e9, sys_ns / 1e9

    def counted_run(self, words, cwd):
        """System calls of one run, by name, under strace -c -f; and its output."""
        with tempfile.NamedTemporaryFile("r", suffix=".strace") as trace, \
                tempfile.TemporaryFile() as out:
            subprocess.run(["strace", "-f", "-c", "-U", "calls,name", "-o", trace.name] + words,
                           cwd=cwd, stdout=out, stderr=subprocess.DEVNULL, check=True)
            out.seek(0)
            output = out.read()
            calls = {}
            for line in trace.read().splitlines():
                m = re.match(r"\s*(\d+)\s+(\w+)\s*$", line)
                if m and m.group(2) != "total":
                    calls[m.group(2)] = int(m.group(1))
        return calls, output

    def instructions_run(self, words, cwd):
        """User-space instructions of one run under callgrind, start-up included."""
        with tempfile.NamedTemporaryFile("r", suffix=".callgrind") as counts:
            subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={counts.name}"] + words,
                           cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            for line in counts.read().splitlines():
                if line.startswith("summary:"):
                    return int(line.split()[1])
        raise SystemExit(f"run_bench: no instruction count for {words[0]}")

    def series(self, size, case, reps, instructions=False):
        folder = f"{'up' if case == 'upper' else 'lo'}-{size}"
        path = os.path.join(self.root, folder)
        facts = self.facts(size, case)
        log(f"  {case:5} {size:>9,} *.WUX: building the outbound")
        self.must("create", folder, size, case)
        result = {"size": size, "case": case, "facts": facts}
        for program in PROGRAMS:
            result[program] = {"wall": [], "rss": [], "user": [], "sys": []}
        for rep in range(reps):
            order = PROGRAMS if rep % 2 == 0 else tuple(reversed(PROGRAMS))
            for program in order:
                self.must("restore", folder, size, case)
                wall, rss, user, sys_ = self.timed_run(self.command(program, folder, case), self.root)
                self.must("check", folder, size, case)
                runs = result[program]
                runs["wall"].append(wall)
                runs["rss"].append(rss)
                runs["user"].append(user)
                runs["sys"].append(sys_)
        if case == "upper" and self.args.shell_loop:
            walls = []
            for _ in range(SYSOP_REPS):
                self.must("restore", folder, size, case)
                walls.append(self.timed_run(["bash", "-c", SYSOP_SCRIPT], path)[0])
                self.must("check", folder, size, case)
            result["sysop"] = walls
        if self.args.count:
            for program in PROGRAMS:
                self.must("restore", folder, size, case)
                calls, output = self.counted_run(self.command(program, folder, case), self.root)
                self.must("check", folder, size, case)
                reported = output.count(b" still in outbound\r\n")
                if reported != facts["named"]:
                    raise SystemExit(f"run_bench: {program} reported {reported} files, "
                                     f"{facts['named']} expected")
                result[program]["calls"] = calls
        if instructions:
            for program in PROGRAMS:
                self.must("restore", folder, size, case)
                count = self.instructions_run(self.command(program, folder, case), self.root)
                self.must("check", folder, size, case)
                result[program]["instructions"] = count
        subprocess.run(["rm", "-rf", path], check=True)
        for program in PROGRAMS:
            runs = result[program]
            log(f"    {program:5} median {statistics.median(runs['wall']) * 1000:9.1f} ms"
                f"  calls {sum(runs.get('calls', {}).values()):>9,}"
                f"  peak {max(runs['rss']) / 1024:6.1f} MiB")
        return result

    def startup(self):
        """What a run costs before any file: the median wall time on an empty outbound."""
        folder = "empty"
        os.mkdir(os.path.join(self.root, folder))
        costs = {}
        for program in PROGRAMS:
            walls = [self.timed_run(self.command(program, folder, "upper"), self.root)[0]
                     for _ in range(21)]
            costs[program] = statistics.median(walls)
        log("  start-up on an empty outbound: " +
            ", ".join(f"{p} {costs[p] * 1000:.2f} ms" for p in PROGRAMS))
        return costs

    def shell_loop(self):
        size, case = SHELL_LOOP_SIZE, "upper"
        folder = f"shell-{size}"
        path = os.path.join(self.root, folder)
        log(f"  the shell loop on {size:,} *.WUX")
        self.must("create", folder, size, case)
        wall, _, _, _ = self.timed_run(["bash", "-c", SHELL_LOOP], path)
        self.must("check", folder, size, case)
        subprocess.run(["rm", "-rf", path], check=True)
        return wall

    def run_on(self, work_dir, shell_loop, sizes, instructions=False):
        self.pick_root(sizes, work_dir)
        log(f"run_bench: outbounds under {self.root} ({self.fs})")
        results = []
        try:
            startup = self.startup()
            for size in sizes:
                reps = self.args.reps or DEFAULT_REPS.get(size, 5)
                for case in SERIES:
                    results.append(self.series(size, case, reps, instructions))
            shell = self.shell_loop() if shell_loop else None
        finally:
            subprocess.run(["rm", "-rf", self.root], check=False)
        for r in results:
            r["startup"] = startup
        return {"results": results, "shell_loop": shell, "fs": self.fs, "startup": startup}

    def run(self):
        # The shell loop takes most of a minute: once, on the first file system.
        # Instructions are counted once, on the first file system: they do
        # not depend on it, and callgrind takes a minute at a million files.
        runs = [self.run_on(self.args.work_dir, self.args.shell_loop, self.args.sizes,
                            self.args.instructions)]
        if self.args.json:
            # Kept at once: a second file system that fails costs nothing measured.
            with open(self.args.json, "w") as out:
                json.dump({"runs": runs}, out, indent=1)
        if self.args.ext4_dir:
            try:
                runs.append(self.run_on(self.args.ext4_dir, False,
                                        self.args.ext4_sizes or self.args.sizes))
            except SystemExit as failed:
                log(f"run_bench: ext4 left out: {failed}")
        return {"runs": runs, "machine": machine(runs[0]["fs"]),
                "artefacts": artefacts(), "date": datetime.date.today().isoformat()}


def runs_of(data):
    """The measured file systems; a file of an earlier form had one."""
    if "runs" in data:
        return data["runs"]
    return [{"results": data["results"], "shell_loop": data.get("shell_loop"),
             "fs": data["machine"]["fs"], "startup": data.get("startup")}]


# -- facts about the machine --------------------------------------------------

def fs_type(path):
    best, kind = "", "?"
    with open("/proc/mounts") as mounts:
        for line in mounts:
            parts = line.split()
            point = parts[1]
            if (path == point or path.startswith(point.rstrip("/") + "/")) and len(point) >= len(best):
                best, kind = point, parts[2]
    return f"{kind} at {best}" if best else kind


def machine(fs):
    cpu = "?"
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return {"cpu": cpu, "cpus": os.cpu_count(), "kernel": platform.release(), "fs": fs}


def artefacts():
    sizes = {}
    for name in ("WUX.COM", "wux.exe", "wux"):
        path = os.path.join(TOP, "dist", name)
        sizes[name] = os.path.getsize(path) if os.path.isfile(path) else None
    return sizes


# -- figures ------------------------------------------------------------------

def figures(result, program):
    runs = result[program]
    n = result["size"]
    median = statistics.median(runs["wall"])
    calls = sum(runs["calls"].values()) if "calls" in runs else None
    startup = result.get("startup", {}).get(program, 0.0)
    # The kernel splits a run's time into user and system time by its clock
    # tick: at 10,000 files a run's user time is a few ticks, and a median
    # lands on whole ticks, while the mean over the runs does not.
    user = statistics.mean(runs["user"]) if runs.get("user") else None
    return {
        "min": min(runs["wall"]), "median": median, "rss": max(runs["rss"]) / 1024,
        "us_per_file": median / n * 1e6, "net_us_per_file": (median - startup) / n * 1e6,
        "user_us_per_file": user / n * 1e6 if user is not None else None,
        "calls": calls,
        "calls_per_file": calls / n if calls is not None else None,
        "instructions_per_file": runs["instructions"] / n if "instructions" in runs else None,
    }


def table(run):
    head = ("| case | *.WUX files | program | min ms | median ms | µs/file | µs/file net | "
            "user µs/file | instructions/file | syscalls | syscalls/file | peak MiB | "
            "time ×floor (min) | syscalls − floor |")
    rule = "|" + "|".join(["---"] * 14) + "|"
    lines = [head, rule]
    for r in run["results"]:
        floor = figures(r, "floor")
        for program in PROGRAMS:
            f = figures(r, program)
            ratio = f"{f['min'] / floor['min']:.2f}" if program == "wux" else ""
            extra = ""
            if program == "wux" and f["calls"] is not None and floor["calls"] is not None:
                extra = f"{f['calls'] - floor['calls']:+,}"
            calls = f"{f['calls']:,}" if f["calls"] is not None else "n/a"
            per = f"{f['calls_per_file']:.2f}" if f["calls"] is not None else "n/a"
            user = f"{f['user_us_per_file']:.2f}" if f["user_us_per_file"] is not None else "n/a"
            instructions = (f"{f['instructions_per_file']:,.0f}" if f["instructions_per_file"] is not None
                            else "n/a")
            lines.append(
                f"| {r['case']} | {r['size']:,} | {program} | {f['min'] * 1000:.1f} | "
                f"{f['median'] * 1000:.1f} | {f['us_per_file']:.2f} | {f['net_us_per_file']:.2f} | "
                f"{user} | {instructions} | {calls} | {per} | {f['rss']:.1f} | {ratio} | {extra} |")
        if "sysop" in r:
            best = min(r["sysop"])
            w = figures(r, "wux")
            lines.append(
                f"| {r['case']} | {r['size']:,} | sysop script | {best * 1000:.1f} | "
                f"{statistics.median(r['sysop']) * 1000:.1f} | "
                f"{statistics.median(r['sysop']) / r['size'] * 1e6:.2f} | | | | | | | "
                f"{best / floor['min']:.2f} (wux {w['min'] / best:.1f}× it) | |")
    return "\n".join(lines)


def flatness(run, program, case, key="us_per_file", sizes=None):
    """Largest over smallest time per file across the sizes, as a percentage above 1."""
    per_file = [figures(r, program)[key] for r in run["results"]
                if r["case"] == case and (sizes is None or r["size"] in sizes)]
    per_file = [v for v in per_file if v is not None]
    if len(per_file) < 2 or min(per_file) <= 0:
        return None
    return (max(per_file) / min(per_file) - 1) * 100


# The bounds a run of wux keeps against the floor's: wall time (the median of
# the alternated runs) on each file system, and peak memory at 1,000,000 files.
TIME_BOUNDS = {"tmpfs": 1.10, "ext4": 1.05}
PEAK_BOUND_MIB = 64
# The aim for the program's own work at 100,000 files: user-space
# instructions per *.WUX file, a count that no other work on the machine moves.
INSTRUCTIONS_AIM = 5000


def targets(run):
    """How the run compares with the bounds; figures only, no verdict on failure."""
    lines = []
    bound = TIME_BOUNDS.get(fs_label(run), 1.05)
    for r in run["results"]:
        w, f = figures(r, "wux"), figures(r, "floor")
        t = w["median"] / f["median"]
        text = (f"- {r['case']} case, {r['size']:,} files: time {t:.2f}× the floor's, median of "
                f"{len(r['wux']['wall'])} alternated runs (bound {bound:.2f}×: "
                f"{'met' if t <= bound else 'missed'})")
        if w["calls"] is not None and f["calls"] is not None:
            extra = w["calls"] - f["calls"]
            deletes = r["size"] - r["facts"]["named"]
            text += (f"; system calls {extra:+,} against the floor's (bound: one status call "
                     f"per delete, {deletes:+,}: {'met' if extra <= deletes else 'missed'})")
        if w["instructions_per_file"] is not None:
            text += f"; {w['instructions_per_file']:,.0f} user instructions per *.WUX file"
            if r["size"] == 100000:
                met = w["instructions_per_file"] <= INSTRUCTIONS_AIM
                text += f" (aim {INSTRUCTIONS_AIM:,}: {'met' if met else 'missed'})"
            text += f", the floor {f['instructions_per_file']:,.0f}"
        if r["size"] >= 1000000:
            text += (f"; peak memory {w['rss']:.1f} MiB (bound {PEAK_BOUND_MIB} MiB: "
                     f"{'met' if w['rss'] <= PEAK_BOUND_MIB else 'missed'})")
        lines.append(text + ".")
    sizes = sorted({r["size"] for r in run["results"]})
    upper_sizes = {n for n in sizes if n >= 10000}
    if len(upper_sizes) > 1:
        for case in SERIES:
            for program in PROGRAMS:
                spread = flatness(run, program, case, "user_us_per_file", upper_sizes)
                if spread is None:
                    continue
                verdict = (f" (aim within 20 %: {'met' if spread <= 20 else 'missed'})"
                           if program == "wux" else "")
                lines.append(f"- {case} case, {program}: user time per file varies by {spread:.0f} % "
                             f"from {min(upper_sizes):,} to {max(upper_sizes):,} files{verdict}.")
    return "\n".join(lines)


def call_breakdown(run, size):
    rows = [r for r in run["results"] if r["size"] == size and "calls" in r["wux"]]
    if not rows:
        return ""
    names = set()
    for r in rows:
        for program in PROGRAMS:
            names |= {n for n, c in r[program]["calls"].items() if c >= max(10, size // 1000)}
    order = sorted(names, key=lambda n: -max(r["wux"]["calls"].get(n, 0) for r in rows))
    head = "| system call | " + " | ".join(f"{p} ({r['case']})" for r in rows for p in PROGRAMS) + " |"
    lines = [head, "|" + "|".join(["---"] * (1 + 2 * len(rows))) + "|"]
    for n in order:
        lines.append(f"| {n} | " + " | ".join(f"{r[p]['calls'].get(n, 0):,}" for r in rows
                                              for p in PROGRAMS) + " |")
    lines.append("| all | " + " | ".join(f"{sum(r[p]['calls'].values()):,}" for r in rows
                                         for p in PROGRAMS) + " |")
    return "\n".join(lines)


def fs_label(run):
    return run["fs"].split(" ")[0]


def plot(data, png, dat_path):
    runs = runs_of(data)
    sizes = sorted({r["size"] for run in runs for r in run["results"]})
    columns = []  # (run, case, program, title)
    for run in runs:
        for case in SERIES:
            for program in PROGRAMS:
                columns.append((run, case, program))
    with open(dat_path, "w") as out:
        out.write("# size " + " ".join(f"{p}_{c}_{fs_label(run)}" for run, c, p in columns)
                  + " (µs per *.WUX file, median)\n")
        for size in sizes:
            row = [str(size)]
            for run, case, program in columns:
                match = [r for r in run["results"] if r["size"] == size and r["case"] == case]
                row.append(f"{figures(match[0], program)['us_per_file']:.4f}" if match else "NaN")
            out.write(" ".join(row) + "\n")
    curves = []
    for i, (run, case, program) in enumerate(columns):
        style = "dt 2 " if program == "floor" else ""
        curves.append(f'"{dat_path}" using 1:{i + 2} with linespoints lw 2 pt {5 + 2 * (i % 6)} {style}'
                      f'title "{program}, {case}-case names, {fs_label(run)}"')
    script = f"""
set terminal pngcairo size 960,600 font ",11"
set output "{png}"
set title "Time per *.WUX file against outbound size (median wall time / files)"
set logscale x
set xrange [{sizes[0] / 2}:{sizes[-1] * 2}]
set xlabel "*.WUX files in the outbound"
set ylabel "µs per file"
set yrange [0:*]
set key outside right top
set grid
set format x "10^{{%L}}"
plot {", ".join(curves)}
"""
    subprocess.run(["gnuplot"], input=script, text=True, check=True)


def size_text(value):
    return f"{value:,} bytes" if value is not None else "n/a"


def summary(data):
    a = data["artefacts"]
    lines = ["Artefact sizes:",
             f"  dist/WUX.COM  {size_text(a['WUX.COM'])}",
             f"  dist/wux.exe  {size_text(a['wux.exe'])}",
             f"  dist/wux      {size_text(a['wux'])}"]
    for run in runs_of(data):
        if run["shell_loop"] is not None:
            lines.append(f"Shell loop on {SHELL_LOOP_SIZE:,} *.WUX files ({fs_label(run)}): "
                         f"{run['shell_loop']:.2f} s")
    return "\n".join(lines)


def windows_section(figures_path):
    """The Windows build under Wine, from tests/bench/windows_outbound.py --json."""
    if not figures_path or not os.path.exists(figures_path):
        return ""
    with open(figures_path) as saved:
        win = json.load(saved)
    lines = ["| *.WUX files | kept | seconds | ms per file | ms per file net of start-up |",
             "|---|---|---|---|---|"]
    for row in win["rows"]:
        lines.append(f"| {row['size']:,} | {row['kept']:,} | {row['seconds']:.2f} | "
                     f"{row['seconds'] * 1000 / row['size']:.2f} | "
                     f"{(row['seconds'] - win['startup']) * 1000 / row['size']:.2f} |")
    return (f"## The Windows build under Wine\n\n`make bench-windows` "
            f"(`tests/bench/windows_outbound.py`), on {win['date']}: `dist/wux.exe` on outbounds "
            f"of N `*.WUX` files and N/100 flow files naming half of them, in Wine's drive C: "
            f"(the host folder {win.get('fs', '?')}). Start-up, the median of "
            f"{win.get('startup_runs', 5)} runs on an empty outbound, was "
            f"{win['startup'] * 1000:.0f} ms; the net figure takes it off.\n\n"
            + "\n".join(lines) + "\n\n")


def markdown(data, path, png, windows_path=None):
    m = data["machine"]
    runs = runs_of(data)
    note_path = os.path.join(HERE, "closing-note.md")
    note = open(note_path).read().strip() if os.path.exists(note_path) else ""
    a = data["artefacts"]
    first = runs[0]
    startup = first.get("startup") or {p: 0.0 for p in PROGRAMS}
    startup_text = ", ".join(f"{p} {startup[p] * 1000:.2f} ms" for p in PROGRAMS)
    rel_png = os.path.relpath(png, os.path.dirname(os.path.abspath(path))) if png else None
    file_systems = " and ".join(run["fs"] for run in runs)
    text = f"""# Benchmarks

Generated by `make bench` (`bench/run_bench.py`) on {data['date']}; do not edit by hand
(the closing note comes from `bench/closing-note.md`). `BENCH_SIZES="1000 10000"` picks
the sizes, `BENCH_REPS=N` the number of timed runs per program and size,
`BENCH_EXT4_DIR=/mnt/wux-ext4` a folder on ext4 where every size is measured once more.

## What is measured

For each size an outbound is built once (`bench/outbound_gen.cpp`): that many empty
`*.WUX` files, 10 % other files beside them, and half of the `*.WUX` files, picked by a
hash, named across flow files (`*.CLO`) of about 1,000 CR LF lines each (`^` and `#`
prefixes, a few comment lines, a few lines for other files). The first series has
upper-case host names, the second the same outbound in lower-case names; the flow
lines spell the names in upper case in both.

Each timed run is one process, `dist/wux` or the floor program (`bench/floor.cpp`),
started on that outbound with standard output to `/dev/null`; the two take turns, the
outbound is restored before and checked after every run (named files kept, unnamed ones
gone, no held name left, every other file untouched). The floor makes the file
operations that the design requires of a run, with plain system calls and no checks,
so that it is not wux that pays for them in the comparison: the same six folder reads
(the existence test, the `*.CLO` search, the search of `*.CLO` again right before the
sweep, which tells whether a flow file changed meanwhile, the sweep, the `*.WU_` search
and the report), a stamp of each flow file that either `*.CLO` search finds (one status
call, following a link), the flow files read in 64 KiB blocks, a rename to the held
name and back per named file, and per unnamed file a status call of the entry itself
(`fstatat` with `AT_SYMLINK_NOFOLLOW`: the read-only rule of the DOS view, and the
judging of each delete against the snapshot of the folder, need it) and the delete;
then the same report through one buffered output. Both read folders 32 KiB a call
(`getdents64`), as glibc's `readdir` does. System calls are counted in one more run of
each under `strace -c -f`, start-up included; the last column gives wux's calls less the
floor's (bound: one status call per delete). Time ×floor in the table compares the
fastest of the timed runs of each; the bounds below compare the medians of the runs,
which take turns (bounds: 1.10× on tmpfs, 1.05× on ext4, 64 MiB at 1,000,000 files).
Instructions/file is what one more run of each under callgrind executes in user space,
start-up and C library included, divided by the number of `*.WUX` files: a count, not
a time, so the other work of the machine does not move it (aim for wux: 5,000 at
100,000 files).
Time per file is the median wall time divided by the number of `*.WUX` files; the
"net" figure first takes off the program's start-up, its median wall time on an empty
outbound ({startup_text} on {fs_label(first)}); user µs/file is the mean user time
per file (the kernel splits a run's time into user and system time by its clock tick,
a few ticks a run at 10,000 files: a median would land on whole ticks).

Beside them, for the upper-case series, the obvious script a sysop would write
instead of wux (the fastest of {SYSOP_REPS} runs, restored and checked like the others):

    {SYSOP_SCRIPT}

It collects the named bases and deletes the rest, with no hold at all: no renames, so
it is much faster, and what it costs is what the hold buys. It trusts one reading of
the flow files, so a file that a mailer queues (and names) after that reading is deleted;
it handles no letter case, flow file or name that the DOS view would refuse, and it
lists nothing. wux holds every named file under its held name before any delete, so a
run killed or interrupted at any point leaves every named file in place, and runs
beside a mailer and beside another run as the design says.

Machine: {m['cpu']}, {m['cpus']} CPUs, Linux {m['kernel']}; outbounds on {file_systems}.

"""
    for run in runs:
        sizes = sorted({r["size"] for r in run["results"]})
        text += f"## Results on {run['fs']}\n\n{table(run)}\n\nAgainst the bounds:\n\n{targets(run)}\n\n"
        breakdown_size = 100000 if 100000 in sizes else sizes[-1]
        breakdown = call_breakdown(run, breakdown_size)
        if breakdown:
            text += f"System calls by name at {breakdown_size:,} files ({fs_label(run)}):\n\n{breakdown}\n\n"
    if rel_png:
        text += f"![time per file against outbound size]({rel_png})\n\n"
    text += windows_section(windows_path)
    text += f"""## The other builds, and a shell loop

| artefact | size |
|---|---|
| `dist/WUX.COM` | {size_text(a['WUX.COM'])} |
| `dist/wux.exe` | {size_text(a['wux.exe'])} |
| `dist/wux` | {size_text(a['wux'])} |

"""
    for run in runs:
        if run["shell_loop"] is None:
            continue
        wux = [r for r in run["results"] if r["size"] == SHELL_LOOP_SIZE and r["case"] == "upper"]
        shell = (f"The same {SHELL_LOOP_SIZE:,}-file outbound (upper case, {fs_label(run)}) cleaned by "
                 f"the shell loop a sysop might write instead,\n\n    {SHELL_LOOP}\n\ntook "
                 f"**{run['shell_loop']:.2f} s**")
        if wux:
            med = figures(wux[0], "wux")["median"]
            shell += (f", against {med * 1000:.1f} ms for wux: about "
                      f"{run['shell_loop'] / med:,.0f} times as long.")
        text += shell + "\n\n"
    if note:
        text += f"## Closing note\n\n{note}\n"
    with open(path, "w") as out:
        out.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1000 10000 100000 1000000")
    parser.add_argument("--reps", type=int, default=0)
    parser.add_argument("--wux", default=os.path.join(TOP, "dist", "wux"))
    parser.add_argument("--floor", default=os.path.join(TOP, "build", "unix", "bench", "floor"))
    parser.add_argument("--gen", default=os.path.join(TOP, "build", "unix", "bench", "outbound_gen"))
    parser.add_argument("--launcher", default=os.path.join(TOP, "build", "unix", "bench", "timed_run"))
    parser.add_argument("--work-dir", help="where to build the outbounds (default /dev/shm, else /tmp)")
    parser.add_argument("--ext4-dir", help="measure every size again with the outbounds here (ext4)")
    parser.add_argument("--ext4-sizes", help="the sizes for --ext4-dir, if not --sizes")
    parser.add_argument("--windows-figures", help="JSON of tests/bench/windows_outbound.py --json")
    parser.add_argument("--markdown", help="write this BENCHMARKS.md")
    parser.add_argument("--plot", help="write this PNG (needs gnuplot)")
    parser.add_argument("--json", help="keep the raw figures in this file")
    parser.add_argument("--from-json", help="render the figures kept by an earlier --json run")
    parser.add_argument("--no-shell-loop", dest="shell_loop", action="store_false")
    parser.add_argument("--no-instructions", dest="instructions", action="store_false",
                        help="skip the callgrind runs that count instructions")
    parser.add_argument("--no-count", dest="count", action="store_false",
                        help="skip the strace runs that count system calls")
    args = parser.parse_args()
    args.sizes = [int(s.replace(",", "").replace("_", "")) for s in args.sizes.split()]
    if args.ext4_sizes:
        args.ext4_sizes = [int(s.replace(",", "").replace("_", "")) for s in args.ext4_sizes.split()]
    if not args.sizes:
        raise SystemExit("run_bench: no sizes")
    if args.count and not args.from_json and shutil.which("strace") is None:
        raise SystemExit("run_bench: strace is needed to count system calls (or --no-count)")
    if args.instructions and not args.from_json and shutil.which("valgrind") is None:
        raise SystemExit("run_bench: valgrind is needed to count instructions (or --no-instructions)")

    if args.from_json:
        # Renders the figures of an earlier run again, e.g. after the closing
        # note has changed; nothing is measured.
        with open(args.from_json) as saved:
            data = json.load(saved)
    else:
        data = Bench(args).run()
    if args.json and not args.from_json:
        with open(args.json, "w") as out:
            json.dump(data, out, indent=1)
    for run in runs_of(data):
        print(f"On {run['fs']}:")
        print(table(run))
        print()
        print(targets(run))
        print()
    print(summary(data))
    if args.plot:
        plot(data, os.path.abspath(args.plot), os.path.splitext(os.path.abspath(args.plot))[0] + ".dat")
    if args.markdown:
        markdown(data, args.markdown, os.path.abspath(args.plot) if args.plot else None,
                 args.windows_figures)


if __name__ == "__main__":
    main()
