# SPDX-License-Identifier: MIT
"""Shared parts of the tests of wux running beside other processes (another
run, a mailer queuing, an interrupt): random outbounds of many files, a run
held up at one chosen system call while the test acts, and the checks of
what a run leaves and reports.

A run is held up with strace's `inject=SYSCALL:delay_enter=USEC:when=N`:
strace writes the call's entry to its trace file, then keeps the program
stopped before the call for USEC microseconds. The test watches the trace
file for that entry, acts, and checks afterwards that the program was still
held when it was done (a round whose action came late is not judged).
"""
import os
import random
import re
import shutil
import subprocess
import threading
import time

from wuxtest import robust

BANNER = robust.BANNER
REPORT_TAIL = b" still in outbound"
RUN_LIMIT = 120  # seconds a run (under strace) may take before it counts as hung


class Outbound:
    """Files {host name: bytes}, the host names a flow file names, the
    unnamed *.WUX host names and the flow files' host names."""

    def __init__(self, files, named, unnamed, flows):
        self.files = files
        self.named = named
        self.unnamed = unnamed
        self.flows = flows


def random_outbound(rnd, size, flow_count=None, named_share=None):
    """About `size` *.WUX files, some of them named by flow lines spread over
    one to three flow files, a few packets; some host names in lower case.
    Flow lines end in CR LF and carry the markers a mailer writes."""
    flow_count = flow_count or rnd.randint(1, 3)
    share = named_share if named_share is not None else rnd.uniform(0.1, 0.6)
    bases = rnd.sample(range(0x10000000, 0xF0000000), size)
    files, named, unnamed = {}, [], []
    lines = [[] for _ in range(flow_count)]
    for base in bases:
        name = "%08X.WUX" % base
        host = name.lower() if rnd.random() < 0.1 else name
        files[host] = b"mail bundle %08X\r\n" % base
        if rnd.random() < share:
            named.append(host)
            marker = rnd.choice(["^", "#", "", "~"])
            lines[rnd.randrange(flow_count)].append(b"%s%s\r\n" % (marker.encode(), name.encode()))
        else:
            unnamed.append(host)
    if not named:  # every outbound here has something to keep
        host = unnamed.pop()
        named.append(host)
        lines[0].append(b"^%s\r\n" % host.upper().encode())
    flows = []
    for i, flow_lines in enumerate(lines):
        flow = "0001%04X.CLO" % (0x0A + i)
        files[flow] = b"".join(flow_lines) + b"0001000%d.PKT\r\n" % i
        flows.append(flow)
        files["0001000%d.PKT" % i] = b"packet"
    return Outbound(files, named, unnamed, flows)


def lay_out(folder, outbound):
    robust.lay_out(folder, outbound.files)


def write_whole(folder, name, data):
    """Writes a whole new file under a name no run looks at (not an 8.3
    name), then renames it to its name: a run sees it whole or not at all."""
    temporary = os.path.join(folder, f".queue-{os.getpid()}-{time.monotonic_ns()}.tmp")
    with open(temporary, "wb") as f:
        f.write(data)
    os.rename(temporary, os.path.join(folder, name))


def append_line(folder, flow, line):
    """Appends a line to a flow file the way a careful mailer does: a copy
    with the line added, renamed over the old one (never rewritten in place)."""
    with open(os.path.join(folder, flow), "rb") as f:
        data = f.read()
    write_whole(folder, flow, data + line)


def wux_files(folder):
    return {n: d for n, d in robust.snapshot(folder).items() if n.upper().endswith(".WUX")}


def new_held(folder, before):
    return sorted(n for n in os.listdir(folder) if n.upper().endswith(".WU_") and n not in before)


def losses(folder, outbound, after=None):
    """What a run may never leave: the named files lost (gone or changed) and
    the held files left, each with its problem line."""
    after = robust.snapshot(folder) if after is None else after
    lost = [n for n in outbound.named if after.get(n) != outbound.files[n]]
    left_held = new_held(folder, outbound.files)
    problems = []
    if lost:
        problems.append(f"{len(lost)} named files lost: {lost[:4]}")
    if left_held:
        problems.append(f"{len(left_held)} held files left: {left_held[:4]}")
    return lost, left_held, problems


def print_two_run_rounds(title, results, rounds, timing, disturbances):
    """The figures of rounds of two runs at once: `results` maps each round's
    seed to (label, named files, named files lost, problems), and a round's
    disturbance is disturbances[seed % len(disturbances)]."""
    print(f"{title}: undisturbed run times " + ", ".join(
        f"{s} files {t * 1000:.0f} ms" for s, t in timing.items()))
    for disturbance in disturbances:
        mine = [r for s, r in results.items() if disturbances[s % len(disturbances)] == disturbance]
        print(f"  {disturbance:8}: {sum(1 for r in mine if r[2])} of {len(mine)} rounds lost "
              f"named files ({sum(r[2] for r in mine)} of {sum(r[1] for r in mine)}); "
              f"{sum(1 for r in mine if r[3])} rounds with any fault")
    print(f"{title}: {sum(1 for r in results.values() if r[2])} of {rounds} rounds lost named "
          f"files, {sum(r[2] for r in results.values())} named files lost in all "
          f"(of {sum(r[1] for r in results.values())})")


def report_problems(stdout, argument, expected):
    """The output must be the banner and one line per expected *.WUX (host
    names; the report shows them upper-cased), each once, in any order, all
    under the outbound as the argument spelled it."""
    if not stdout.startswith(BANNER):
        return [f"no banner: {stdout[:80]!r}"]
    body = stdout[len(BANNER):]
    if body and not body.endswith(b"\r\n"):
        return [f"report cut short: ...{body[-60:]!r}"]
    lines = body.split(b"\r\n")[:-1] if body else []
    prefix = argument.encode().upper() + b"\\"
    listed = []
    problems = []
    for line in lines:
        if not line.endswith(REPORT_TAIL) or not line.upper().startswith(prefix):
            problems.append(f"not a report line: {line[:80]!r}")
            continue
        listed.append(line[len(prefix):-len(REPORT_TAIL)].decode(errors="replace"))
    want = sorted(n.upper() for n in expected)
    if sorted(listed) != want:
        missing = sorted(set(want) - set(listed))
        extra = sorted(set(listed) - set(want))
        twice = sorted({n for n in listed if listed.count(n) > 1})
        problems.append(f"report lists {len(listed)} of {len(want)} files: missing {len(missing)} "
                        f"{missing[:3]}, extra {len(extra)} {extra[:3]}, twice {twice[:3]}")
    return problems


def calls_of(trace_path):
    """[(name, n, argument text)]: each call of a finished trace, with its
    number among the calls of that name (as `when=N` counts them)."""
    calls = robust.read_trace(trace_path)
    return [(name, n, args) for (name, n), (_, args) in zip(robust.numbered(calls), calls)]


def quoted(args, index=0):
    """The index-th quoted string in a call's argument text."""
    found = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
    return found[index] if len(found) > index else None


def traced_run(program, work, argument, trace):
    """An undisturbed run under strace on an outbound laid out like the real
    one: the calls the real run will make up to its held-up call."""
    r = robust.run(["strace", "-qq", "-o", trace, program, argument], work, timeout=RUN_LIMIT)
    if r.returncode != 0:
        raise SystemExit(f"undisturbed traced run failed: {r.returncode} {r.stderr!r}")
    return calls_of(trace)


class HeldRun:
    """wux under strace, held up at the n-th call of one name for `delay`
    seconds (and, optionally, other standing injections)."""

    def __init__(self, program, work, argument, call, n, delay, trace, injections=()):
        self.call, self.n, self.trace = call, n, trace
        argv = ["strace", "-qq", "-o", trace,
                "-e", f"inject={call}:delay_enter={int(delay * 1e6)}:when={n}"]
        for injection in injections:
            argv += ["-e", "inject=" + injection]
        self.process = subprocess.Popen(argv + [program, argument], cwd=work,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        preexec_fn=robust.child_start)
        self.started = time.monotonic()

    def _entries(self):
        try:
            with open(self.trace, "rb") as f:
                text = f.read()
        except FileNotFoundError:
            return 0, 0
        prefix = self.call.encode() + b"("
        return sum(1 for line in text.split(b"\n") if line.startswith(prefix)), len(text)

    def wait_held(self, limit=RUN_LIMIT):
        """Waits until the program has reached the held-up call; False when it
        ended first or never got there."""
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            count, size = self._entries()
            if count >= self.n:
                self.held_size = size
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.001)
        return False

    def still_held(self):
        """True when nothing has been traced since the held-up call's entry."""
        return self._entries()[1] == self.held_size and self.process.poll() is None

    def program_pid(self):
        with open(f"/proc/{self.process.pid}/task/{self.process.pid}/children") as f:
            return int(f.read().split()[0])

    def finish(self):
        return finish(self.process)


def finish(process, limit=RUN_LIMIT):
    """(exit status, stdout, stderr) of `process` once it ends; the status is
    None when it had not ended after `limit` seconds and was killed."""
    try:
        out, err = process.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        return None, out, err
    return process.returncode, out, err


KEEP_FAILED = 5
_kept = []
_kept_lock = threading.Lock()


def tidy(folder, failed):
    """Removes a round's folder (outbounds of thousands of files add up),
    but keeps the first few failed ones to look at."""
    if failed:
        with _kept_lock:
            if len(_kept) < KEEP_FAILED:
                _kept.append(folder)
                return
    shutil.rmtree(folder, ignore_errors=True)


def rounds_from_env(variable, default):
    return int(os.environ.get(variable, "") or default)


def seeded(seed):
    return random.Random(seed)
