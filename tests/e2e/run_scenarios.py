#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the table of end-to-end scenarios against one build of wux.

    run_scenarios.py --platform unix --program dist/wux [--only NAME]
                     [--wrapper "valgrind --error-exitcode=1 -q"]
    run_scenarios.py --platform dos --program dist/WUX.COM [--dos-drive image]

Each scenario (scenarios.toml) gives the files of an outbound, the argument,
the exact output and the exact folder afterwards. The platform driver
(wuxtest/drivers/<platform>.py) lays out the files, runs the program on every
scenario that applies to it, and hands back the output bytes; the checks are
the same for every platform. Prints one line per scenario and a closing
"N passed, N failed, N skipped" line; exits 1 when any failed.
"""
import argparse
import importlib
import os
import sys
import tempfile
import tomllib

from wuxtest import layout, summary, verdict

HERE = os.path.dirname(os.path.abspath(__file__))



def load_deviations(path):
    with open(path, "rb") as f:
        table = tomllib.load(f)
    return {name: layout.Deviation(name, raw) for name, raw in table.get("deviation", {}).items()}


def load_scenarios(path):
    with open(path, "rb") as f:
        table = tomllib.load(f)
    scenarios = []
    for raw in table["scenario"]:
        scenarios.append(layout.Scenario.from_table(raw))
    names = [s.name for s in scenarios]
    duplicates = {n for n in names if names.count(n) > 1}
    if duplicates:
        raise SystemExit(f"scenario names used twice: {sorted(duplicates)}")
    return scenarios


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", required=True, choices=["unix", "dos", "windows"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--scenarios", default=os.path.join(HERE, "scenarios.toml"))
    parser.add_argument("--only", help="run only the scenario of this name")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folders")
    parser.add_argument("--wrapper", default="",
                        help="Unix only: a command line (split at blanks) that runs the program, "
                             "such as valgrind; whatever it writes to standard error fails the scenario")
    parser.add_argument("--dos-drive", choices=["folder", "image"], default="folder",
                        help="DOS only: the drive C: of each scenario is a mounted host folder "
                             "or a FAT image")
    args = parser.parse_args()
    if args.wrapper and args.platform != "unix":
        parser.error("--wrapper applies to the unix platform only")
    # One platform can have several runs, each with deviations of its own.
    run = f"dos-{args.dos_drive}" if args.platform == "dos" else args.platform

    driver = importlib.import_module(f"wuxtest.drivers.{args.platform}")
    scenarios = load_scenarios(args.scenarios)
    deviations = load_deviations(args.scenarios)
    if args.only:
        scenarios = [s for s in scenarios if s.name == args.only]

    runnable, skipped = [], []
    for s in scenarios:
        reason = s.skip_reason(args.platform, run, deviations)
        if reason is None:
            runnable.append(s)
        else:
            skipped.append((s, reason))

    scratch = tempfile.mkdtemp(prefix=f"wux-e2e-{run}-")
    if args.wrapper:
        results = driver.run_all(os.path.abspath(args.program), runnable, scratch,
                                 wrapper=args.wrapper.split())
    elif args.platform == "dos":
        results = driver.run_all(os.path.abspath(args.program), runnable, scratch,
                                 drive=args.dos_drive)
    else:
        results = driver.run_all(os.path.abspath(args.program), runnable, scratch)

    failed = sum(verdict(s.name, results[s.name]) for s in runnable)
    for s, reason in skipped:
        print(f"skip {s.name}: {reason}")
    if not args.keep and failed == 0:
        layout.remove_tree(scratch)
    elif failed:
        print(f"scratch folders kept in {scratch}")
    return summary(run, len(runnable) - failed, failed, len(skipped))


if __name__ == "__main__":
    sys.exit(main())
