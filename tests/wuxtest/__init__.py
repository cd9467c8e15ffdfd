# SPDX-License-Identifier: MIT
"""The shared parts of the Python test programs, and the lines each of them
prints of its checks: "ok   LABEL" or "FAIL LABEL" with the problems below,
and the closing "TITLE: N passed, N failed". The suites find this package
through PYTHONPATH=tests (tests/run-suites.sh sets it)."""
import time


def summary(title, passed, failed, skipped=None, started=None):
    """Prints "TITLE: N passed, N failed", with ", N skipped" when skipped
    is given and " in S s" when the monotonic time it started is; gives the
    program's exit status, 1 when any failed."""
    line = f"{title}: {passed} passed, {failed} failed"
    if skipped is not None:
        line += f", {skipped} skipped"
    if started is not None:
        line += f" in {time.monotonic() - started:.1f} s"
    print(line)
    return 1 if failed else 0


def verdict(label, problems):
    """Prints "ok   LABEL", or "FAIL LABEL" and each problem below it;
    gives whether it failed."""
    print(f"{'FAIL' if problems else 'ok  '} {label}")
    for p in problems:
        print(f"     {p}")
    return bool(problems)


def report(title, failures, total, started=None, skipped=None):
    """Prints the first 40 failures, each as "FAIL JOB" and its problems,
    then the summary of `total` jobs run; `failures` is [(job, problems)].
    Gives the exit status."""
    for job, problems in failures[:40]:
        verdict(job, problems)
    if len(failures) > 40:
        print(f"... and {len(failures) - 40} more failures")
    return summary(title, total - len(failures), len(failures), skipped, started)
