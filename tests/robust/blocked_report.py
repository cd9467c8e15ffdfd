#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A signal while the program waits to write into an output that nobody
reads.

    blocked_report.py [--platform unix|windows] PATH/TO/PROGRAM

A full run whose report is far larger than a pipe holds (some thousands of
named files) writes into a pipe, or on Unix a terminal, that this test never
reads, so the run comes to wait in a write. Then the platform's runner
(wuxtest/runners/) interrupts it: on Unix SIGTERM, SIGINT, SIGHUP or SIGQUIT by
kill(2), as a shutdown or a user's Ctrl-C would be; under Wine a Ctrl-C (a
SIGINT to the process that runs wux.exe):

- waiting in its report (every held file restored): the run must end within
  LIMIT seconds (it never did: the signal was held back until the report was
  written, and the report waited for ever, with the outbound locked); the
  held files are back, the named ones are all there, the unnamed ones gone,
  and what it wrote is the start of the whole report;
- the same, but the pipe is read from the moment the signal is sent: the
  reader only came late, so the report must be whole;
- waiting in the banner, before it holds anything (the pipe is full before
  the run starts): it ends with the outbound untouched.

Where the platform tells a run's exit status (Unix), the run ends by that
signal. Then a second run on the outbound, with a reader, must go through:
the first run's lock is free, and it reports every file the first one kept.
"""
import argparse
import fcntl
import os
import pty
import subprocess
import sys
import termios
import time

from wuxtest import beside, report, robust, runners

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


def wait_until_waiting(runner, process, keep, outbound, where, named, unnamed):
    """True once the run waits in a write at `where`: the outbound as it is
    there, the run asleep (as far as the runner can tell), and nothing more
    written for the runner's number of looks."""
    deadline = time.monotonic() + runner.blocked_wait
    last, steady = None, 0
    while time.monotonic() < deadline and process.poll() is None:
        there = outbound_as_waiting_at(where, outbound, named, unnamed)
        now = queued(keep)
        steady = steady + 1 if there and now == last and runner.asleep(process, now) else 0
        if steady >= runner.blocked_looks:
            return True
        last = now
        time.sleep(SETTLE)
    return False


def check(runner, scratch, job):
    (label, kind, where), sig = job
    number = dict(runner.signals)[sig]
    files, named, unnamed = outbound_files()
    work = scratch.folder(f"{label} {sig}")
    outbound = os.path.join(work, "OUT")
    robust.lay_out(outbound, files)
    argument = runner.argument_for(work)
    give, keep = make_output(kind)
    process = runner.start(work, argument, stdout=give)
    os.close(give)
    try:
        if not wait_until_waiting(runner, process, keep, outbound, where, named, unnamed):
            return [f"never came to wait in its {where}: status {process.poll()}"]
        pid = runner.program_pid(process, work, argument)
        if pid is None:
            return ["no process of the program found"]
        os.kill(pid, number)
        if kind == "late reader":
            written = read_to_end(keep)
        try:
            status = process.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            return [f"still running {LIMIT} s after {sig}, waiting in its {where}"]
        if kind != "late reader":
            written = drain(keep)
    finally:
        if process.poll() is None:
            runner.kill(process, work, argument)
        os.close(keep)
    err = process.stderr.read()
    process.stderr.close()
    problems = []
    if runner.checks_status and (status != -number or err):
        problems.append(f"status {status}, not death by {sig}; stderr {err[:200]!r}")
    problems += outbound_problems(outbound, files, named, where)
    if where == "report":
        prefix = argument.upper().encode() + b"\\"
        report = robust.BANNER + b"".join(
            prefix + n.encode() + b" still in outbound\r\n" for n in named)
        if kind == "late reader":
            problems += beside.report_problems(written, argument, named)
        elif not written.startswith(robust.BANNER + prefix) or len(written) >= len(report):
            problems.append(f"wrote {len(written)} bytes: not the start of the report")
    elif runner.small_writes_whole and not written.endswith(b"\0"):
        problems.append(f"wrote {written[-40:]!r} into the full pipe")
    status, out, err = runner.finish(runner.start(work, argument))
    problems += [f"the second run: {p}"
                 for p in beside.report_problems(out, argument, beside.wux_files(outbound))]
    if runner.checks_status and (status != 0 or err):
        problems.append(f"the second run: status {status}, stderr {err!r}")
    return problems


def main():
    parser = argparse.ArgumentParser(description="A signal while the report waits for a reader.")
    parser.add_argument("--platform", choices=runners.PLATFORMS, default="unix")
    parser.add_argument("program")
    args = parser.parse_args()
    robust.default_signals()
    started = time.monotonic()
    with runners.runner(args.platform, os.path.abspath(args.program)) as runner:
        title = "blocked report" + runner.title
        scratch = robust.Scratch("blocked-report" + runner.scratch_label)
        jobs = [(output, sig) for output in OUTPUTS for sig, _ in runner.signals
                if output[1] in runner.outputs]
        failures = robust.parallel(jobs, lambda job: check(runner, scratch, job))
    scratch.done(bool(failures))
    return report(title, failures, len(jobs), started)


if __name__ == "__main__":
    sys.exit(main())
