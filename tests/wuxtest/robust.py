# SPDX-License-Identifier: MIT
"""Shared parts of the robustness tests: outbounds to run on, running wux
plainly or under strace, reading a trace, and the checks that say no named
file was lost.

An outbound here is a dict {host name: bytes}. A scenario gives one, with the
host names of the files a flow file names: those must never be lost. Every
test lays a scenario out afresh in a scratch folder of its own, so runs can go
in parallel.
"""
import concurrent.futures
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile

from wuxtest import product

BANNER = product.BANNER
# A file that arrives after a crash: the next run has something to sweep.
ARRIVAL = ("0FEEDBAC.WUX", b"arrived after the crash")
TIMEOUT = 60


class Scenario:
    def __init__(self, name, files, named):
        self.name = name
        self.files = files
        self.named = named
        for n in named:
            if n not in files:
                raise SystemExit(f"{name}: named file {n} is not in the outbound")


def _big_flow():
    # Longer than the Unix layer's 64 KiB read buffer, so reading it takes
    # a refill, and a named line lies across the buffer's edge.
    filler = b"".join(b"~NOTE %05d nothing to send here\r\n" % i for i in range(1900))
    edge = 65536 - len(filler) - 4
    line = b"^" + b"-" * edge + b"\\00A1FF12.WUX\r\n"
    return filler + line + b"^00A1FF13.WUX\r\n"


SCENARIOS = [
    Scenario("two flow files", {
        "0001000A.CLO": b"^00A1FF02.WUX\r\n#00A1FF03.WUX\r\n00010002.PKT\r\n",
        "0001000B.CLO": b"~00A1FF09.WUX\r\nC:\\OUT\\00A1FF05.WUX\r\n",
        "00A1FF02.WUX": b"two", "00A1FF03.WUX": b"three", "00A1FF05.WUX": b"five",
        "00A1FF04.WUX": b"four, unnamed", "00A1FF06.WUX": b"six, unnamed",
        "00010002.PKT": b"packet",
    }, ["00A1FF02.WUX", "00A1FF03.WUX", "00A1FF05.WUX"]),
    Scenario("lower-case host names", {
        "0001000a.clo": b"^00a1ff02.WUX\r\n^Ab12Cd34.WUX\r\n",
        "00a1ff02.wux": b"lower", "Ab12Cd34.Wux": b"mixed",
        "0badcafe.wux": b"unnamed lower", "0BADBEEF.WUX": b"unnamed upper",
    }, ["00a1ff02.wux", "Ab12Cd34.Wux"]),
    Scenario("a held file left by an earlier run", {
        "0001000A.CLO": b"^00A1FF02.WUX\r\n^00A1FF03.WUX\r\n",
        "00A1FF02.WUX": b"named", "00A1FF02.WU_": b"stale held copy",
        "00A1FF03.WUX": b"three",
        "00A1FF04.WUX": b"unnamed",
    }, ["00A1FF02.WUX", "00A1FF03.WUX"]),
    Scenario("a flow file longer than one read", {
        "0001000C.CLO": _big_flow(),
        "0001000D.CLO": b"",
        "00A1FF12.WUX": b"twelve", "00A1FF13.WUX": b"thirteen", "00A1FF14.WUX": b"unnamed",
    }, ["00A1FF12.WUX", "00A1FF13.WUX"]),
]


def scenario(name):
    return next(s for s in SCENARIOS if s.name == name)


def held_name(host_name):
    return host_name[:-1] + "_"


def lay_out(folder, files):
    os.makedirs(folder)
    # Always in the same order, so a folder lists the same way every time.
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def snapshot(folder):
    found = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def lost_files(scenario, after):
    """The named files whose bytes are under neither their name nor their
    held name."""
    lost = []
    for name in scenario.named:
        data = scenario.files[name]
        if after.get(name) != data and after.get(held_name(name)) != data:
            lost.append(name)
    return lost


def no_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


# The signals a run holds back. A test started from a job that ignores or
# blocks one of them (a background job ignores SIGINT) must not pass that on.
TERMINATION_SIGNALS = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT)


def default_signals():
    for number in TERMINATION_SIGNALS:
        signal.signal(number, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, TERMINATION_SIGNALS)


def child_start():
    """In a child before it starts its program: no core dumps, and the
    termination signals at their defaults whatever the test inherited."""
    no_core_dumps()
    default_signals()


def run(argv, cwd, preexec=None, timeout=TIMEOUT):
    def start():
        child_start()
        if preexec:
            preexec()
    return subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=timeout, preexec_fn=start)


def strace_argv(program, outbound, injections, trace_file="/dev/null"):
    argv = ["strace", "-qq", "-o", trace_file]
    for injection in injections:
        argv += ["-e", "inject=" + injection]
    return argv + [program, outbound]


CALL = re.compile(r"^([a-z_0-9]+)\((.*)$")


def read_trace(path):
    """The system calls of a trace, in order: (name, argument text)."""
    calls = []
    with open(path, errors="replace") as f:
        for line in f:
            m = CALL.match(line)
            if m:
                calls.append((m.group(1), m.group(2)))
    return calls


def numbered(calls):
    """Each call as (name, N): the N-th call of that name, as strace's
    `when=N` counts them."""
    seen = {}
    out = []
    for name, _ in calls:
        seen[name] = seen.get(name, 0) + 1
        out.append((name, seen[name]))
    return out


def program_start(calls):
    """Index of the program's first own call: main begins by ignoring
    SIGPIPE. Everything before it is the dynamic loader and libc."""
    for i, (name, args) in enumerate(calls):
        if name == "rt_sigaction" and args.startswith("SIGPIPE"):
            return i
    raise SystemExit("no rt_sigaction(SIGPIPE) in the trace: is this wux?")


class Scratch:
    """A scratch folder for one test program; kept when something failed."""

    def __init__(self, label):
        self.root = tempfile.mkdtemp(prefix=f"wux-robust-{label}-")
        self.count = 0

    def folder(self, tag):
        self.count += 1
        path = os.path.join(self.root, f"{self.count:05d}-{re.sub(r'[^A-Za-z0-9]+', '-', tag)}")
        os.makedirs(path)
        return path

    def done(self, failed):
        if failed:
            print(f"scratch folders kept in {self.root}")
        else:
            shutil.rmtree(self.root, ignore_errors=True)


def clean_end_state(program, scratch, scenario):
    """What an undisturbed run leaves once a new unnamed file has arrived:
    the state every disturbed run must be repaired to. Every named file is
    there under its name, every unnamed *.WUX is gone, and no held file is
    left but a stale one that was there before."""
    work = scratch.folder("clean " + scenario.name)
    outbound = os.path.join(work, "OUT")
    lay_out(outbound, dict(scenario.files, **{ARRIVAL[0]: ARRIVAL[1]}))
    r = run([program, outbound], work)
    end = snapshot(outbound)
    problems = []
    if r.returncode != 0 or r.stderr:
        problems.append(f"undisturbed run: status {r.returncode}, stderr {r.stderr!r}")
    for name in scenario.files:
        kind = name.upper()[-4:]
        if name in scenario.named and end.get(name) != scenario.files[name]:
            problems.append(f"an undisturbed run does not keep {name}")
        if kind == ".WUX" and name not in scenario.named and name in end:
            problems.append(f"an undisturbed run keeps the unnamed {name}")
        if kind not in (".WUX", ".WU_") and end.get(name) != scenario.files[name]:
            problems.append(f"an undisturbed run changes {name}")
    held = [n for n in end if n.upper().endswith(".WU_") and n not in scenario.files]
    if held or ARRIVAL[0] in end:
        problems.append(f"an undisturbed run leaves held files {held} or the arrival")
    if problems:
        raise SystemExit(f"{scenario.name}: " + "; ".join(problems))
    return end


def traced_calls(program, scratch, scenario, injections=(), relative=False):
    """The system calls of one run of the scenario under strace, with the
    given standing injections. The outbound is named by its full path (every
    scratch folder lies as deep), or as `OUT` in the current folder."""
    work = scratch.folder("trace " + scenario.name)
    outbound = os.path.join(work, "OUT")
    lay_out(outbound, scenario.files)
    trace = os.path.join(work, "trace")
    r = run(strace_argv(program, "OUT" if relative else outbound, injections, trace), work)
    if r.returncode != 0 or r.stderr:
        raise SystemExit(f"{scenario.name}: traced run failed: {r.returncode} {r.stderr!r}")
    return read_trace(trace)


def injected_run(program, scratch, scenario, tag, injections):
    """One run of the scenario, laid out afresh in a scratch folder named by
    `tag`, under strace with the given injections: (that folder, the
    outbound in it, the run's result)."""
    work = scratch.folder(tag)
    outbound = os.path.join(work, "OUT")
    lay_out(outbound, scenario.files)
    return work, outbound, run(strace_argv(program, outbound, injections), work)


def repair_problems(program, work, outbound, scenario, clean_end):
    """Lets a file arrive, runs wux again and compares with the end state of
    undisturbed runs."""
    with open(os.path.join(outbound, ARRIVAL[0]), "wb") as f:
        f.write(ARRIVAL[1])
    r = run([program, outbound], work)
    problems = []
    if r.returncode != 0 or r.stderr:
        problems.append(f"repair run: status {r.returncode}, stderr {r.stderr!r}")
    end = snapshot(outbound)
    if end != clean_end:
        missing = sorted(set(clean_end) - set(end))
        extra = sorted(set(end) - set(clean_end))
        changed = sorted(n for n in set(end) & set(clean_end) if end[n] != clean_end[n])
        problems.append(f"after the repair run: missing {missing}, extra {extra}, changed {changed}")
    return problems


def parallel(jobs, work):
    """Runs work(job) for every job on a pool of threads (each job waits on
    child processes); returns [(job, problems)] for the jobs with problems."""
    workers = int(os.environ.get("WUX_ROBUST_JOBS", "0")) or (os.cpu_count() or 2)
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        for job, problems in zip(jobs, pool.map(work, jobs)):
            if problems:
                failures.append((job, problems))
    return failures


def program_from_argv():
    if len(sys.argv) != 2:
        raise SystemExit(f"usage: {sys.argv[0]} PATH/TO/wux")
    return os.path.abspath(sys.argv[1])
