#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Ctrl-C while wux.exe waits to write into a pipe that nobody reads, under
Wine.

    blocked_report_wine.py PATH/TO/wux.exe

As blocked_report.py, for the Windows build: a full run whose report is far
larger than a pipe holds writes into a pipe this test does not read, so the
run comes to wait in a write. Then SIGINT goes to the process that runs
wux.exe (Wine turns it into a Ctrl-C event, as runners/windows.py says):

- waiting in its report (every held file restored): the run must end within
  LIMIT seconds (it never did: the Ctrl-C waited for the report, and the
  report for ever, with the outbound locked); the held files are back, the
  named ones there, the unnamed ones gone; what it wrote is the start of the
  report;
- the same with the pipe read from the moment of the Ctrl-C: the report is
  whole;
- waiting in its banner, before it holds anything (the pipe is full before
  the run starts): it ends with the outbound untouched.

Then a second run, with a reader, must go through and report every file the
first one kept. (Wine's launcher gives status 0 for a program ended by
Ctrl-C, so the status is not checked.)
"""
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import beside  # noqa: E402
import blocked_report  # noqa: E402
import robust  # noqa: E402
import wine  # noqa: E402

OUTPUTS = [o for o in blocked_report.OUTPUTS if o[1] != "terminal"]
LIMIT = blocked_report.LIMIT


def wait_until_waiting(launcher, keep, outbound, where, named, unnamed):
    """As blocked_report's, by the outbound and the pipe alone: Wine's
    process sleeps in its server calls whether it writes or not."""
    deadline = time.monotonic() + 300
    last, steady = None, 0
    while time.monotonic() < deadline and launcher.poll() is None:
        there = blocked_report.outbound_as_waiting_at(where, outbound, named, unnamed)
        now = blocked_report.queued(keep)
        steady = steady + 1 if there and now == last and now > 0 else 0
        if steady >= 5:
            return True
        last = now
        time.sleep(blocked_report.SETTLE)
    return False


def check(program, scratch, env, output):
    label, kind, where = output
    files, named, unnamed = blocked_report.outbound_files()
    work = scratch.folder(label)
    outbound = os.path.join(work, "OUT")
    robust.lay_out(outbound, files)
    argument = wine.windows_path(outbound)
    give, keep = blocked_report.make_output(kind)
    launcher = subprocess.Popen(["wine", program, argument], cwd=work, env=env, stdout=give,
                                stderr=subprocess.DEVNULL, preexec_fn=robust.child_start)
    os.close(give)
    try:
        if not wait_until_waiting(launcher, keep, outbound, where, named, unnamed):
            return [f"never came to wait in its {where}: status {launcher.poll()}"]
        pid = wine.program_pid(launcher, argument)
        if pid is None:
            return ["no wux.exe process found"]
        os.kill(pid, signal.SIGINT)
        if kind == "late reader":
            written = blocked_report.read_to_end(keep)
        try:
            launcher.wait(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            return [f"still running {LIMIT} s after Ctrl-C, waiting in its {where}"]
        if kind != "late reader":
            written = blocked_report.drain(keep)
    finally:
        if launcher.poll() is None:
            pid = wine.program_pid(launcher, argument)
            if pid is not None:
                os.kill(pid, signal.SIGKILL)
            launcher.kill()
            launcher.wait()
        os.close(keep)
    problems = blocked_report.outbound_problems(outbound, files, named, where)
    prefix = argument.upper().encode() + b"\\"
    if where == "report":
        if kind == "late reader":
            problems += beside.report_problems(written, argument, named)
        elif not written.startswith(robust.BANNER) or not written[len(robust.BANNER):].startswith(prefix):
            problems.append(f"wrote {len(written)} bytes: not the start of the report")
    second = subprocess.run(["wine", program, argument], cwd=work, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, timeout=300, preexec_fn=robust.child_start)
    problems += [f"the second run: {p}"
                 for p in beside.report_problems(second.stdout, argument, beside.wux_files(outbound))]
    return problems


def main():
    program = robust.program_from_argv()
    robust.default_signals()
    started = time.monotonic()
    scratch = robust.Scratch("blocked-report-wine")
    with wine.prefix() as env:
        failures = robust.parallel(OUTPUTS, lambda output: check(program, scratch, env, output))
    scratch.done(bool(failures))
    return robust.report("blocked report under Wine", failures, len(OUTPUTS), started)


if __name__ == "__main__":
    sys.exit(main())
