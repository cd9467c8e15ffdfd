#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A signal while wux waits to write into an output that nobody reads.

    blocked_report.py PATH/TO/wux

A full run whose report is far larger than a pipe holds (some thousands of
named files) writes into a pipe, or a terminal, that this test never reads,
so the run comes to wait in a write. Then SIGTERM, SIGINT, SIGHUP or SIGQUIT
is sent to it by kill(2), as a shutdown or a user's Ctrl-C would be:

- waiting in its report (every held file restored): the run must end by
  that signal within LIMIT seconds (it never did: the signal was held back
  until the report was written, and the report waited for ever, with the
  outbound locked); the held files are back, the named ones are all there,
  the unnamed ones gone, and what it wrote is the start of the whole report;
- the same, but the pipe is read from the moment the signal is sent: the
  reader only came late, so the report must be whole, and then the run ends
  by the signal;
- waiting in the banner, before it holds anything (the pipe is full before
  the run starts): it ends by the signal with the outbound untouched.

Then a second run on the outbound, with a reader, must go through: the first
run's lock is free, and it reports every file the first one kept.
"""
import fcntl
import os
import pty
import signal
import subprocess
import sys
import termios
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beside  # noqa: E402
import robust  # noqa: E402

SIGNALS = ["SIGTERM", "SIGINT", "SIGHUP", "SIGQUIT"]
# (label, output, where the run comes to wait)
OUTPUTS = [
    ("a pipe nobody reads", "pipe", "report"),
    ("a terminal nobody reads", "terminal", "report"),
    ("a pipe read once the signal is sent", "late reader", "report"),
    ("a pipe full before the run", "full pipe", "banner"),
]
NAMED = 4000
UNNAMED = 200
# Generous: the fault is a run that never ends.
LIMIT = 10
SETTLE = 0.3


def outbound_files():
    named = [f"{i:08X}.WUX" for i in range(NAMED)]
    unnamed = [f"{i:08X}.WUX" for i in range(NAMED, NAMED + UNNAMED)]
    files = {n: n.encode() for n in named + unnamed}
    files["0001000A.CLO"] = b"".join(b"^" + n.encode() + b"\r\n" for n in named)
    return files, named, unnamed


def make_output(kind):
    """(fd for the program, fd this test keeps and does not read)."""
    if kind == "terminal":
        keep, give = pty.openpty()
        # Raw output, so what it wrote compares byte for byte.
        attributes = termios.tcgetattr(give)
        attributes[1] &= ~termios.OPOST
        termios.tcsetattr(give, termios.TCSANOW, attributes)
        return give, keep
    keep, give = os.pipe()
    if kind == "full pipe":
        flags = fcntl.fcntl(give, fcntl.F_GETFL)
        fcntl.fcntl(give, fcntl.F_SETFL, flags | os.O_NONBLOCK)
        try:
            while True:
                os.write(give, b"\0" * 4096)
        except BlockingIOError:
            pass
        fcntl.fcntl(give, fcntl.F_SETFL, flags)
    return give, keep


def queued(fd):
    """Bytes written into the output and not read yet."""
    return int.from_bytes(fcntl.ioctl(fd, termios.FIONREAD, b"\0" * 4), sys.byteorder)


def sleeping(pid):
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0] == "S"


def read_to_end(fd):
    data = b""
    while True:
        chunk = os.read(fd, 65536)
        if not chunk:
            return data
        data += chunk


def drain(fd):
    os.set_blocking(fd, False)
    data = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except (BlockingIOError, OSError):
            return data
        if not chunk:
            return data
        data += chunk


def outbound_as_waiting_at(where, outbound, named, unnamed):
    """Whether the outbound is as it stands while the run waits at `where`:
    in its report, every held file back and the unnamed ones gone; in its
    banner, all still there."""
    names = set(os.listdir(outbound))
    if where == "report":
        return (all(n in names for n in named) and not any(n in names for n in unnamed)
                and not any(n.endswith(".WU_") for n in names))
    return len(names) == len(named) + len(unnamed) + 1


def outbound_problems(outbound, files, named, where):
    """The outbound after the signal: the run that waited in its report
    leaves the named files and the flow file; the one that waited in its
    banner touched nothing."""
    after = robust.snapshot(outbound)
    if where == "report":
        kept = {n: files[n] for n in named}
        kept["0001000A.CLO"] = files["0001000A.CLO"]
        if after != kept:
            return [f"the outbound is not what the run leaves: "
                    f"{len(after)} entries, held {beside.new_held(outbound, files)[:4]}"]
    elif after != files:
        return [f"the outbound changed: {len(after)} entries"]
    return []


def wait_until_waiting(run, keep, outbound, where, named, unnamed):
    """True once the run waits in a write at `where`: the outbound as it is
    there, the run asleep, and nothing more written for a while."""
    deadline = time.monotonic() + robust.TIMEOUT
    last = None
    while time.monotonic() < deadline and run.poll() is None:
        there = outbound_as_waiting_at(where, outbound, named, unnamed)
        now = (queued(keep), there and sleeping(run.pid))
        if now[1] and now == last:
            return True
        last = now
        time.sleep(SETTLE)
    return False


def check(program, scratch, job):
    label, kind, where = job[0]
    sig = job[1]
    number = getattr(signal, sig)
    files, named, unnamed = outbound_files()
    work = scratch.folder(f"{label} {sig}")
    outbound = os.path.join(work, "OUT")
    robust.lay_out(outbound, files)
    give, keep = make_output(kind)
    run = subprocess.Popen([program, "OUT"], cwd=work, stdout=give, stderr=subprocess.PIPE,
                           preexec_fn=robust.child_start)
    os.close(give)
    problems = []
    try:
        if not wait_until_waiting(run, keep, outbound, where, named, unnamed):
            return [f"never came to wait in its {where}: status {run.poll()}"]
        os.kill(run.pid, number)
        if kind == "late reader":
            written = read_to_end(keep)
        try:
            status = run.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            return [f"still running {LIMIT} s after {sig}, waiting in its {where}"]
        if kind != "late reader":
            written = drain(keep)
    finally:
        if run.poll() is None:
            run.kill()
            run.wait()
        os.close(keep)
    err = run.stderr.read()
    run.stderr.close()
    if status != -number or err:
        problems.append(f"status {status}, not death by {sig}; stderr {err[:200]!r}")
    problems += outbound_problems(outbound, files, named, where)
    if where == "report":
        report = robust.BANNER + b"".join(
            b"OUT\\" + n.encode() + b" still in outbound\r\n" for n in named)
        if kind == "late reader":
            problems += beside.report_problems(written, "OUT", named)
        elif not written.startswith(robust.BANNER) or len(written) >= len(report):
            problems.append(f"wrote {len(written)} bytes: not the start of the report")
    elif not written.endswith(b"\0"):
        problems.append(f"wrote {written[-40:]!r} into the full pipe")
    second = robust.run([program, "OUT"], work)
    problems += [f"the second run: {p}"
                 for p in beside.report_problems(second.stdout, "OUT", beside.wux_files(outbound))]
    if second.returncode != 0 or second.stderr:
        problems.append(f"the second run: status {second.returncode}, stderr {second.stderr!r}")
    return problems


def main():
    program = robust.program_from_argv()
    robust.default_signals()
    started = time.monotonic()
    scratch = robust.Scratch("blocked-report")
    jobs = [(output, sig) for output in OUTPUTS for sig in SIGNALS]
    failures = robust.parallel(jobs, lambda job: check(program, scratch, job))
    scratch.done(bool(failures))
    return robust.report("blocked report", failures, len(jobs), started)


if __name__ == "__main__":
    sys.exit(main())
