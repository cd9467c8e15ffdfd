#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""wux beside a real mailer, binkd, and beside the busy flags of the outbound.

    run_mailer.py PATH/TO/wux        (WUX_MAILER_ROUNDS: rounds of case a, 10)

a. Runs during sessions: node A (2:5047/1) queues files for node B (2:5047/2)
   in its flow file 13b70002.clo, each named by its full path, beside
   unnamed *.WUX files; A polls B and wux runs on A's outbound while the
   session sends. Nothing may be dropped, no session may die, every named
   file must arrive at B byte for byte, and no held file or flag is left.
b-d. A node's flag standing when wux starts (no binkd needed): removed by the
   test after a few seconds (the run waits, then goes on); standing for good
   (the run gives up after its bound of 5 minutes, deletes nothing and
   leaves the flag); a stale flag of a killed run (removed, the run goes on).
   These run beside case a, each in a thread, so the suite takes the bound
   and a little more.

binkd 1.1a as met here (Debian's package):
- It runs in the foreground unless given -D. `binkd -s CFG` is a server
  only; `binkd -p CFG` is a client that calls every node with mail queued,
  and quits once its rescan finds the queue empty (or every such node busy).
  Each session is a child process (forked); the parent logs `rc(PID)=N`.
- Config keys used: domain (the BSO outbound and the default zone: zone 2
  mail lies in the main outbound, no .002 folder), address, iport, bindaddr,
  inbound, inbound-nonsecure, log, loglevel, conlog, node (host:port,
  password, flavour; `-bw BYTES` limits the send rate, so a session lasts).
- Flow and flag names are lower case: 2:5047/2 is 13b70002, its crash flow
  file 13b70002.clo. A client makes 13b70002.csy before it calls and
  13b70002.bsy only once the remote's address is known; both hold the
  session process's pid and LF (`11909\n`), and are touched, not rewritten,
  about every 60 s. Both are made exclusively: when another process holds
  13b70002.bsy as the client comes to make it, the log says "Can't create
  ...: File exists", the session ends "failed" having sent nothing, and -p
  quits. binkd honours a flag in either case (13B70002.BSY beside
  13b70002.clo, 13b70002.bsy beside 13B70002.CLO: no call). It never removes
  a flag it did not make unless kill-old-bsy is set (off by default).
- A line `^/path/NAME.WUX` is sent and then deleted; binkd logs `sent: PATH`
  for each file, and once all lines are done it deletes the flow file.
  Log lines start with a mark: `!` an error, `?` a warning.
"""
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

from wuxtest import beside, report, robust

FLOW = "13b70002.clo"          # A's crash flow file for node 2:5047/2
FLAG = "13b70002.bsy"
BOUND = 300                    # seconds a run waits for a busy node at most
NAMED, UNNAMED, SIZE = 320, 80, 16384
SEND_RATE = "2M"               # bytes per second: 320 x 16 KiB take about 2.6 s
SESSION_LIMIT = 120


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def dead_pid():
    """A process id that was just in use and is not now."""
    p = subprocess.Popen(["true"])
    p.wait()
    return p.pid


class Node:
    """One binkd node in a folder of its own: config, outbound, inbound, log."""

    def __init__(self, root, number, port):
        self.root, self.number, self.port = root, number, port
        self.outbound = os.path.join(root, "outbound")
        self.inbound = os.path.join(root, "inbound")
        self.log = os.path.join(root, "binkd.log")
        self.config = os.path.join(root, "binkd.cfg")
        os.makedirs(self.outbound)
        os.makedirs(self.inbound)

    def write_config(self, peer):
        with open(self.config, "w") as f:
            f.write(f'domain fidonet {self.outbound} 2\n'
                    f'address 2:5047/{self.number}@fidonet\n'
                    f'sysname "node {self.number}"\nsysop "test"\nlocation "test"\n'
                    f'nodeinfo 115200,TCP,BINKP\n'
                    f'iport {self.port}\nbindaddr 127.0.0.1\n'
                    f'inbound {self.inbound}\ninbound-nonsecure {self.inbound}\n'
                    f'log {self.log}\nloglevel 4\nconlog 0\n'
                    f'node 2:5047/{peer.number}@fidonet -bw {SEND_RATE} '
                    f'127.0.0.1:{peer.port} secret c\n')

    def start(self, *options):
        """binkd in the foreground, its console output in the node's folder."""
        with open(os.path.join(self.root, "console"), "ab") as console:
            return subprocess.Popen(["binkd", *options, self.config], cwd=self.root,
                                    stdout=console, stderr=console, preexec_fn=robust.child_start)

    def log_size(self):
        return os.path.getsize(self.log) if os.path.exists(self.log) else 0

    def log_since(self, offset):
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            f.seek(offset)
            return f.read().decode(errors="replace").splitlines()


def stop(process):
    """Stops a binkd the test started, by its process id."""
    if process.poll() is None:
        os.kill(process.pid, signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            os.kill(process.pid, signal.SIGKILL)
            process.wait()


def flags_in(folder):
    return sorted(n for n in os.listdir(folder) if n.lower().endswith((".bsy", ".csy")))


def read(folder, name):
    try:
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def held_in(folder):
    return sorted(n for n in os.listdir(folder) if n.upper().endswith(".WU_"))


def start_wux(program, outbound):
    return subprocess.Popen([program, outbound], cwd=os.path.dirname(outbound),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            preexec_fn=robust.child_start)


def finish(run):
    """(stdout, stderr, whether it had to be killed) of a wux run."""
    try:
        return (*run.communicate(timeout=BOUND + 60), False)
    except subprocess.TimeoutExpired:
        run.kill()
        return (*run.communicate(), True)


def wux_problems(run, out, err):
    problems = []
    if run.returncode != 0 or err:
        problems.append(f"wux: status {run.returncode}, stderr {err[:200]!r}")
    if not out.startswith(robust.BANNER):
        problems.append(f"wux: no banner: {out[:80]!r}")
    return problems


# --- a: runs during sessions -------------------------------------------------

def queue_round(node, rnd):
    """The round's files in A's outbound: {name: bytes} of the named ones and
    the names of the unnamed ones."""
    bases = rnd.sample(range(0x10000000, 0xF0000000), NAMED + UNNAMED)
    named, lines = {}, []
    for base in bases[:NAMED]:
        name = "%08X.WUX" % base
        named[name] = rnd.randbytes(SIZE)
        lines.append(b"^" + os.path.join(node.outbound, name).encode() + b"\r\n")
    unnamed = ["%08X.WUX" % base for base in bases[NAMED:]]
    for name, data in list(named.items()) + [(n, b"unnamed " + n.encode()) for n in unnamed]:
        with open(os.path.join(node.outbound, name), "wb") as f:
            f.write(data)
    beside.write_whole(node.outbound, FLOW, b"".join(lines))
    return named, unnamed


def session_round(program, a, b, rnd):
    """One poll of B by A, with wux started on A's outbound once the session
    has its flag and has begun to send. Returns (figures, problems)."""
    named, unnamed = queue_round(a, rnd)
    a_log, b_log = a.log_size(), b.log_size()
    client = a.start("-p")
    flag = os.path.join(a.outbound, FLAG)
    deadline = time.monotonic() + 20
    while not os.path.exists(flag) and client.poll() is None and time.monotonic() < deadline:
        time.sleep(0.005)
    time.sleep(rnd.uniform(0.1, 1.2))      # into the transfer, at a random point
    sent_before = sum(" sent: " in line for line in a.log_since(a_log))
    live = os.path.exists(flag) and client.poll() is None and sent_before < NAMED
    run = start_wux(program, a.outbound)
    run_started = time.monotonic()
    run_ended = None
    while client.poll() is None and time.monotonic() - run_started < SESSION_LIMIT:
        if run_ended is None and run.poll() is not None:
            run_ended = time.monotonic()
        time.sleep(0.01)
    hung = client.poll() is None
    stop(client)
    # A dead session's flags would hold up the run and block the next round.
    left_by_binkd = [n for n in flags_in(a.outbound) if not read(a.outbound, n).endswith(b" wux\r\n")]
    for name in left_by_binkd:
        os.unlink(os.path.join(a.outbound, name))
    out, err, run_hung = finish(run)
    run_took = (run_ended or time.monotonic()) - run_started
    b_flag = os.path.join(b.outbound, "13b70001.bsy")   # B's session with A still ending
    deadline = time.monotonic() + 10
    while os.path.exists(b_flag) and time.monotonic() < deadline:
        time.sleep(0.05)
    log = a.log_since(a_log)
    b_lines = b.log_since(b_log)
    arrived = [n for n, data in named.items() if read(b.inbound, n) == data]
    # A held file is "No such file" to binkd twice over: at the start of its
    # transfer (binkd marks the line done and never sends it), and at its
    # delete once sent (the session process then dies of SIGSEGV).
    no_such = [line for line in log if "No such file" in line]
    dropped = [line for line in no_such if "start_file_transfer" in line]
    dead = [line for line in log + b_lines
            if re.search(r"rc\(\d+\)=[1-9]|SIGSEGV|[Ss]egmentation|signal \d", line)]
    problems = wux_problems(run, out, err)
    if run_hung:
        problems.append("wux still ran a minute past the bound: killed")
    if hung:
        problems.append(f"binkd -p still ran after {SESSION_LIMIT} s: stopped")
    elif client.returncode != 0:
        problems.append(f"binkd -p: status {client.returncode} (its output: {a.root}/console)")
    if len(arrived) < NAMED:
        problems.append(f"{NAMED - len(arrived)} of {NAMED} named files did not arrive at B")
    if dropped:
        problems.append(f"binkd dropped {len(dropped)} flow lines, their files missing: "
                        f"{dropped[0].strip()}")
    if len(no_such) > len(dropped):
        problems.append(f"binkd missed {len(no_such) - len(dropped)} sent files at their delete")
    if dead or left_by_binkd:
        problems.append(f"a session died: {dead[:2]}, flags left {left_by_binkd}")
    errors = [line for line in log + b_lines if line.startswith(("!", "?")) and line not in no_such]
    if errors:
        problems.append(f"{len(errors)} errors in binkd's logs: {errors[0].strip()}")
    still = set(os.listdir(a.outbound))
    if held_in(a.outbound):
        problems.append(f"held files left: {held_in(a.outbound)[:3]}")
    if flags_in(a.outbound):
        problems.append(f"flags left after the run: {flags_in(a.outbound)}")
    if still & set(unnamed):
        problems.append(f"{len(still & set(unnamed))} unnamed files not deleted")
    for name in still:          # what a run left, so the next round starts empty
        os.unlink(os.path.join(a.outbound, name))
    for name in os.listdir(b.inbound):
        os.unlink(os.path.join(b.inbound, name))
    figures = {"live": live, "dropped": len(dropped), "missing": NAMED - len(arrived),
               "dead": bool(dead or left_by_binkd), "took": run_took}
    return figures, problems


def sessions(program, scratch, rounds, results):
    root = scratch.folder("sessions")
    a = Node(os.path.join(root, "a"), 1, free_port())
    b = Node(os.path.join(root, "b"), 2, free_port())
    a.write_config(b)
    b.write_config(a)
    server = b.start("-s")
    rnd = beside.seeded(27)
    figures, failed = [], []
    try:
        time.sleep(0.5)
        # A round whose run missed the session is judged too, and one more
        # round is added for it, up to twice the rounds asked for.
        while sum(f["live"] for f in figures) < rounds and len(figures) < 2 * rounds:
            i = len(figures)
            f, problems = session_round(program, a, b, rnd)
            figures.append(f)
            if problems:
                failed.append((f"a: round {i + 1} (live session: {f['live']})", problems))
            if server.poll() is not None:
                failed.append(("a: binkd server", [f"ended with status {server.returncode}"]))
                break
    finally:
        stop(server)
    live = sum(f["live"] for f in figures)
    took = [f["took"] for f in figures]
    print(f"a: {live} of {len(figures)} runs met a live session; of "
          f"{NAMED * len(figures)} named files {sum(f['dropped'] for f in figures)} dropped "
          f"by binkd as missing (in {sum(1 for f in figures if f['dropped'])} rounds), "
          f"{sum(f['missing'] for f in figures)} not at B after the poll; the session died "
          f"in {sum(f['dead'] for f in figures)} rounds; wux ran {min(took, default=0):.1f} "
          f"to {max(took, default=0):.1f} s")
    if live * 2 < rounds:
        failed.append(("a: timing", [f"only {live} of {len(figures)} runs met a live session"]))
    results.extend(failed)
    return len(figures)


# --- b-d: a node's flag standing ---------------------------------------------

class FlagCase:
    """A flag in an outbound of two nodes' flow files when wux starts, and
    what the run must do: "waits" (the test removes the flag after REMOVE_AFTER
    seconds and the run then goes on), "gives up" (the flag stays) or
    "removes" (a stale flag of its own: it goes on at once)."""

    def __init__(self, label, flag, content, expect, age=0):
        self.label, self.flag, self.content, self.expect = label, flag, content, expect
        self.age = age


REMOVE_AFTER = 3
GOES_ON_WITHIN = 10      # seconds from the flag's removal, or from the start
LIVE = f"{os.getpid()}".encode()   # this test: a process that exists, not a wux run
FLAG_CASES = [
    FlagCase("b: foreign flag, removed after a while", "13b70002.bsy", LIVE + b"\n", "waits"),
    FlagCase("b: foreign flag in upper case beside a lower-case flow file",
             "13B70002.BSY", LIVE + b"\n", "waits"),
    FlagCase("c: flag that stays, of a wux-like content whose process runs",
             "13b70002.bsy", LIVE + b" wux\r\n", "gives up"),
    FlagCase("d: stale flag of another program (binkd's, two hours old), stays",
             "13b70002.bsy", b"%d\n" % dead_pid(), "gives up", age=7200),
    FlagCase("d: stale flag of a killed run", "13b70002.bsy", b"%d wux\r\n" % dead_pid(), "removes"),
    FlagCase("d: stale flag of a killed run, upper case", "13B70002.BSY",
             b"%d wux\r\n" % dead_pid(), "removes"),
]


def flag_outbound():
    """Two nodes' flow files in lower case as binkd names them: the flagged
    node 13b70002 and a free one, 13b70003."""
    files = {"13b70002.clo": b"^00A1FF02.WUX\r\n", "13b70003.clo": b"#00A1FF03.WUX\r\n",
             "00A1FF02.WUX": b"two", "00A1FF03.WUX": b"three",
             "00A1FF04.WUX": b"four, unnamed", "00a1ff05.wux": b"five, unnamed"}
    return files, ["00A1FF02.WUX", "00A1FF03.WUX"]


def flag_case(program, scratch, case):
    work = scratch.folder(case.label)
    outbound = os.path.join(work, "OUT")
    files, named = flag_outbound()
    robust.lay_out(outbound, files)
    flag = os.path.join(outbound, case.flag)
    with open(flag, "wb") as f:
        f.write(case.content)
    if case.age:
        old = time.time() - case.age
        os.utime(flag, (old, old))
    started = time.monotonic()
    run = start_wux(program, outbound)
    problems = []
    removed_at = None
    if case.expect != "removes":
        while run.poll() is None and time.monotonic() - started < REMOVE_AFTER:
            time.sleep(0.05)
        if run.poll() is not None:
            problems.append(f"did not wait: ended {time.monotonic() - started:.1f} s after its "
                            f"start while the flag stood")
        else:
            time.sleep(max(0.0, REMOVE_AFTER - (time.monotonic() - started)))
        meanwhile = robust.snapshot(outbound)
        if meanwhile != dict(files, **{case.flag: case.content}):
            problems.append(f"changed the outbound while the flag stood: gone "
                            f"{sorted(set(files) - set(meanwhile))}, "
                            f"new {sorted(set(meanwhile) - set(files) - {case.flag})}")
    if case.expect == "waits":
        os.unlink(flag)
        removed_at = time.monotonic()
    out, err, run_hung = finish(run)
    if run_hung:
        problems.append("still ran a minute past the bound: killed")
    took = time.monotonic() - started
    problems += wux_problems(run, out, err)
    after = robust.snapshot(outbound)
    others = [n for n in flags_in(outbound) if n != case.flag]
    if held_in(outbound) or others:
        problems.append(f"left held files {held_in(outbound)} or flags {others}")
    if case.expect == "gives up":
        if not BOUND - 5 <= took <= BOUND + 30:
            problems.append(f"ended after {took:.1f} s, not at the bound of about {BOUND} s")
        if after != dict(files, **{case.flag: case.content}):
            gone = sorted(set(files) - set(after))
            problems.append(f"the outbound changed: gone {gone}, flag there: {case.flag in after}")
        problems += beside.report_problems(out, outbound, [n for n in files if n.upper().endswith(".WUX")])
    else:
        since = took - (removed_at - started) if removed_at else took
        if since > GOES_ON_WITHIN:
            problems.append(f"went on only {since:.1f} s after the flag was gone")
        if case.flag in after:
            problems.append("the stale flag is still there" if case.expect == "removes"
                            else "the flag is back")
        want = {n: d for n, d in files.items() if not n.upper().endswith(".WUX") or n in named}
        if {n: d for n, d in after.items() if n != case.flag} != want:
            problems.append(f"left {sorted(after)}, not the flow files and the named files")
        problems += beside.report_problems(out, outbound, named)
    print(f"{case.label}: ended after {took:.1f} s")
    return problems


def main():
    program = robust.program_from_argv()
    rounds = int(os.environ.get("WUX_MAILER_ROUNDS", "10"))
    scratch = robust.Scratch("mailer")
    started = time.monotonic()
    results = []
    threads = []
    for case in FLAG_CASES:
        def work(case=case):
            problems = flag_case(program, scratch, case)
            if problems:
                results.append((case.label, problems))
        threads.append(threading.Thread(target=work))
        threads[-1].start()
    session_rounds = sessions(program, scratch, rounds, results)
    for t in threads:
        t.join()
    total = session_rounds + len(FLAG_CASES) + 2     # and the timing and the server's life
    status = report("mailer", results, total, started)
    scratch.done(status != 0)
    return status


if __name__ == "__main__":
    sys.exit(main())
