# SPDX-License-Identifier: MIT
"""The platform runners of the tests that run the program beside other
processes (two_runs.py, interrupts.py, blocked_report.py): how a platform
starts the program, finds its process, names an outbound and interrupts a
run. The tests judge the outbound and the reports the same way on every
platform."""
import contextlib
import importlib

PLATFORMS = ["unix", "windows"]


@contextlib.contextmanager
def runner(platform, program):
    """The runner of `program` on `platform`, set up for the block (Wine's
    prefix and server for windows) and taken down after it."""
    module = importlib.import_module(f"wuxtest.runners.{platform}")
    with module.Runner.started(program) as r:
        yield r
