# SPDX-License-Identifier: MIT
"""Runs dist/wux natively, one process per scenario."""
import os
import subprocess

from wuxtest import layout


def run_all(program, scenarios, scratch, wrapper=()):
    """`wrapper`: words put in front of the program (a checker such as valgrind)."""
    results = {}
    for index, s in enumerate(scenarios):
        root = os.path.join(scratch, f"s{index:03d}")
        out = os.path.join(root, s.outbound) if s.outbound else root
        layout.lay_out(root, s, out)
        if s.argv is not None:
            words = [s.expand(w, out) for w in s.argv]
        elif s.args is None:
            words = []
        else:
            # One word gives exactly this command tail, blanks and all.
            words = [s.expand(s.args, out)]
        run = subprocess.run(list(wrapper) + [program] + words, cwd=root, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, timeout=300 if wrapper else 60)
        problems = layout.check(root, s, out, run.stdout)
        if run.returncode != 0:
            problems.append(f"exit status {run.returncode}")
        if run.stderr:
            problems.append(f"wrote to standard error: {run.stderr!r}")
        results[s.name] = problems
    return results
