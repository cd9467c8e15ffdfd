#!/usr/bin/env python3
"""The wux benchmark: dist/wux against the floor program on synthetic outbounds.

    run_bench.py [--sizes "1000 10000 100000 1000000"] [--reps N]
                 [--markdown BENCHMARKS.md --plot bench/time-per-file.png]
                 [--no-shell-loop]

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
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)

SERIES = ("upper", "lower")
PROGRAMS = ("floor", "wux")
# Repetitions per size unless --reps says otherwise: more where a run is short.
DEFAULT_REPS = {1000: 21, 10000: 11, 100000: 7, 1000000: 5}
SHELL_LOOP_SIZE = 10000
SHELL_LOOP = 'for f in *.WUX; do grep -q "$f" *.CLO || rm "$f"; done'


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

    def pick_root(self, sizes):
        """A fresh folder on tmpfs when it has room for the largest outbound, else /tmp."""
        largest = max(sizes + ([SHELL_LOOP_SIZE] if self.args.shell_loop else []))
        entries = int(largest * 1.1) + 1000
        need_bytes = largest * 40 + (64 << 20)  # the flow files, with room to spare
        for base in ([self.args.work_dir] if self.args.work_dir else ["/dev/shm", "/tmp"]):
            try:
                st = os.statvfs(base)
            except OSError:
                continue
            if st.f_bavail * st.f_frsize >= need_bytes and (st.f_favail == 0 or st.f_favail >= entries):
                self.root = tempfile.mkdtemp(prefix="wux-bench-", dir=base)
                self.fs = fs_type(base)
                return
        raise SystemExit("run_bench: no file system with room for the outbounds")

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

    def series(self, size, case, reps):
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

    def run(self):
        sizes = self.args.sizes
        self.pick_root(sizes)
        log(f"run_bench: outbounds under {self.root} ({self.fs})")
        results = []
        try:
            startup = self.startup()
            for size in sizes:
                reps = self.args.reps or DEFAULT_REPS.get(size, 5)
                for case in SERIES:
                    results.append(self.series(size, case, reps))
            shell = self.shell_loop() if self.args.shell_loop else None
        finally:
            subprocess.run(["rm", "-rf", self.root], check=False)
        for r in results:
            r["startup"] = startup
        return {"results": results, "shell_loop": shell, "machine": machine(self.fs),
                "startup": startup,
                "artefacts": artefacts(), "date": datetime.date.today().isoformat()}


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
    return {
        "min": min(runs["wall"]), "median": median, "rss": max(runs["rss"]) / 1024,
        "us_per_file": median / n * 1e6, "net_us_per_file": (median - startup) / n * 1e6,
        "calls": calls,
        "calls_per_file": calls / n if calls is not None else None,
    }


def table(data):
    head = ("| case | *.WUX files | program | min ms | median ms | µs/file | µs/file net | syscalls | "
            "syscalls/file | peak MiB | time ×floor | syscalls ×floor |")
    rule = "|" + "|".join(["---"] * 12) + "|"
    lines = [head, rule]
    for r in data["results"]:
        floor = figures(r, "floor")
        for program in PROGRAMS:
            f = figures(r, program)
            time_ratio = f"{f['median'] / floor['median']:.2f}" if program == "wux" else ""
            calls_ratio = (f"{f['calls'] / floor['calls']:.2f}"
                           if program == "wux" and f["calls"] and floor["calls"] else "")
            lines.append(
                f"| {r['case']} | {r['size']:,} | {program} | {f['min'] * 1000:.1f} | "
                f"{f['median'] * 1000:.1f} | {f['us_per_file']:.2f} | {f['net_us_per_file']:.2f} | "
                f"{f['calls']:,} | {f['calls_per_file']:.2f} | {f['rss']:.1f} | "
                f"{time_ratio} | {calls_ratio} |" if f["calls"] is not None else
                f"| {r['case']} | {r['size']:,} | {program} | {f['min'] * 1000:.1f} | "
                f"{f['median'] * 1000:.1f} | {f['us_per_file']:.2f} | {f['net_us_per_file']:.2f} | n/a | n/a | {f['rss']:.1f} | "
                f"{time_ratio} | |")
    return "\n".join(lines)


def flatness(data, program, case, key="us_per_file"):
    """Largest over smallest time per file across the sizes, as a percentage above 1."""
    per_file = [figures(r, program)[key] for r in data["results"] if r["case"] == case]
    if len(per_file) < 2 or min(per_file) <= 0:
        return None
    return (max(per_file) / min(per_file) - 1) * 100


def targets(data):
    """How the run compares with the aims at 100,000 files; figures only, no verdict on failure."""
    lines = []
    at = [r for r in data["results"] if r["size"] == 100000]
    for r in at:
        w, f = figures(r, "wux"), figures(r, "floor")
        t = w["median"] / f["median"]
        c = w["calls"] / f["calls"] if w["calls"] and f["calls"] else None
        lines.append(f"- {r['case']} case, 100,000 files: time {t:.2f}× the floor (aim 1.25×: "
                     f"{'met' if t <= 1.25 else 'missed'}), system calls "
                     + (f"{c:.2f}× (aim 1.5×: {'met' if c <= 1.5 else 'missed'})" if c else "not counted")
                     + f", peak memory {w['rss']:.1f} MiB (aim under 64 MiB: "
                     f"{'met' if w['rss'] < 64 else 'missed'}).")
    sizes = sorted({r["size"] for r in data["results"]})
    if len(sizes) > 1:
        for case in SERIES:
            for program in PROGRAMS:
                spread = flatness(data, program, case)
                if spread is None:
                    continue
                verdict = ""
                if program == "wux":
                    verdict = f" (aim within 30 %: {'met' if spread <= 30 else 'missed'})"
                net = flatness(data, program, case, "net_us_per_file")
                net_text = f"; net of start-up, by {net:.0f} %" if net is not None else ""
                lines.append(f"- {case} case, {program}: time per file varies by {spread:.0f} % from "
                             f"{sizes[0]:,} to {sizes[-1]:,} files{verdict}{net_text}.")
    return "\n".join(lines)


def call_breakdown(data, size):
    rows = [r for r in data["results"] if r["size"] == size and "calls" in r["wux"]]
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


def plot(data, png, dat_path):
    sizes = sorted({r["size"] for r in data["results"]})
    with open(dat_path, "w") as out:
        out.write("# size floor_upper wux_upper floor_lower wux_lower (µs per *.WUX file, median)\n")
        for size in sizes:
            row = [str(size)]
            for case in SERIES:
                for program in PROGRAMS:
                    match = [r for r in data["results"] if r["size"] == size and r["case"] == case]
                    row.append(f"{figures(match[0], program)['us_per_file']:.4f}" if match else "NaN")
            out.write(" ".join(row) + "\n")
    script = f"""
set terminal pngcairo size 900,560 font ",11"
set output "{png}"
set title "Time per *.WUX file against outbound size (median wall time / files)"
set logscale x
set xrange [{sizes[0] / 2}:{sizes[-1] * 2}]
set xlabel "*.WUX files in the outbound"
set ylabel "µs per file"
set yrange [0:*]
set key top right
set grid
set format x "10^{{%L}}"
plot "{dat_path}" using 1:3 with linespoints lw 2 pt 7 title "wux, upper-case names", \\
     "" using 1:2 with linespoints lw 2 pt 5 dt 2 title "floor, upper-case names", \\
     "" using 1:5 with linespoints lw 2 pt 9 title "wux, lower-case names", \\
     "" using 1:4 with linespoints lw 2 pt 11 dt 2 title "floor, lower-case names"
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
    if data["shell_loop"] is not None:
        lines.append(f"Shell loop on {SHELL_LOOP_SIZE:,} *.WUX files: {data['shell_loop']:.2f} s")
        wux = [r for r in data["results"] if r["size"] == SHELL_LOOP_SIZE and r["case"] == "upper"]
        if wux:
            m = figures(wux[0], "wux")["median"]
            lines.append(f"  wux on the same outbound: {m * 1000:.1f} ms "
                         f"({data['shell_loop'] / m:,.0f}× faster)")
    return "\n".join(lines)


def markdown(data, path, png):
    m = data["machine"]
    note_path = os.path.join(HERE, "closing-note.md")
    note = open(note_path).read().strip() if os.path.exists(note_path) else ""
    sizes = sorted({r["size"] for r in data["results"]})
    a = data["artefacts"]
    shell = ""
    if data["shell_loop"] is not None:
        wux = [r for r in data["results"] if r["size"] == SHELL_LOOP_SIZE and r["case"] == "upper"]
        shell = (f"For scale, the same {SHELL_LOOP_SIZE:,}-file outbound (upper case) cleaned by the "
                 f"shell loop a sysop might write instead,\n\n    {SHELL_LOOP}\n\ntook "
                 f"**{data['shell_loop']:.2f} s** in the same run")
        if wux:
            med = figures(wux[0], "wux")["median"]
            shell += (f", against {med * 1000:.1f} ms for wux: about "
                      f"{data['shell_loop'] / med:,.0f} times as long.")
        else:
            shell += "."
    startup = data.get("startup") or {p: 0.0 for p in PROGRAMS}
    startup_text = ", ".join(f"{p} {startup[p] * 1000:.2f} ms" for p in PROGRAMS)
    rel_png = os.path.relpath(png, os.path.dirname(os.path.abspath(path))) if png else None
    text = f"""# Benchmarks

Generated by `make bench` (`bench/run_bench.py`) on {data['date']}; do not edit by hand
(the closing note comes from `bench/closing-note.md`). `BENCH_SIZES="1000 10000"` picks
the sizes, `BENCH_REPS=N` the number of timed runs per program and size.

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
operations that the design requires of a run, with plain system calls and no checks:
the same five folder reads (`getdents64`, 32 KiB a call as glibc's `readdir`), the
flow files read in 64 KiB blocks, a rename to the held name and back per named file, a
delete per unnamed file, and the same report through one buffered output. System
calls are counted in one more run of each under `strace -c -f`, start-up included.
Time per file is the median wall time divided by the number of `*.WUX` files; the
"net" figure first takes off the program's start-up, its median wall time on an empty
outbound ({startup_text}).

Machine: {m['cpu']}, {m['cpus']} CPUs, Linux {m['kernel']}; outbounds on {m['fs']}.

## Results

{table(data)}

At 100,000 files, and across sizes:

{targets(data)}

"""
    if rel_png:
        text += f"![time per file against outbound size]({rel_png})\n\n"
    breakdown_size = 100000 if 100000 in sizes else sizes[-1]
    breakdown = call_breakdown(data, breakdown_size)
    if breakdown:
        text += f"System calls by name at {breakdown_size:,} files:\n\n{breakdown}\n\n"
    text += f"""## The other builds, and a shell loop

| artefact | size |
|---|---|
| `dist/WUX.COM` | {size_text(a['WUX.COM'])} |
| `dist/wux.exe` | {size_text(a['wux.exe'])} |
| `dist/wux` | {size_text(a['wux'])} |

{shell}
"""
    if note:
        text += f"\n## Closing note\n\n{note}\n"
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
    parser.add_argument("--markdown", help="write this BENCHMARKS.md")
    parser.add_argument("--plot", help="write this PNG (needs gnuplot)")
    parser.add_argument("--json", help="keep the raw figures in this file")
    parser.add_argument("--from-json", help="render the figures kept by an earlier --json run")
    parser.add_argument("--no-shell-loop", dest="shell_loop", action="store_false")
    parser.add_argument("--no-count", dest="count", action="store_false",
                        help="skip the strace runs that count system calls")
    args = parser.parse_args()
    args.sizes = [int(s.replace(",", "").replace("_", "")) for s in args.sizes.split()]
    if not args.sizes:
        raise SystemExit("run_bench: no sizes")
    if args.count and not args.from_json and shutil.which("strace") is None:
        raise SystemExit("run_bench: strace is needed to count system calls (or --no-count)")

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
    print(table(data))
    print()
    print(targets(data))
    print()
    print(summary(data))
    if args.plot:
        plot(data, os.path.abspath(args.plot), os.path.splitext(os.path.abspath(args.plot))[0] + ".dat")
    if args.markdown:
        markdown(data, args.markdown, os.path.abspath(args.plot) if args.plot else None)


if __name__ == "__main__":
    main()
