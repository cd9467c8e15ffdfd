#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A flow file with another name in the outbound, and a line written
through that name while wux sweeps.

    linked_flow.py PATH/TO/wux [ROUNDS]   (or WUX_LINKED_FLOW_ROUNDS)

Only *.CLO files are flow files to wux, so a sysop may make 00000001.CLO a
link to the mailer's 00000001.FLO. A line the mailer writes through the
.FLO name changes the flow file wux read, but under a name that its watch
on the *.CLO names does not hear. The outbound holds enough files for the
watch to be used (5,000); the run is held up by strace at a delete about a
quarter into the sweep, and a line naming a *.WUX file not yet deleted is
written through the .FLO name:

- a symbolic link, the line appended in place;
- a symbolic link, the .FLO written whole under another name and renamed
  over the old one (the link then stands for the new file);
- a hard link, the line appended in place.

After the run the newly named file must be there with its bytes, and every
file named from the start too; no held file is left; the run exits 0.
"""
import os
import sys
import time

from wuxtest import beside, report, robust

FLO, CLO = "00000001.FLO", "00000001.CLO"
SIZE = 5000
NAMED = 50
HOLD = 0.5  # seconds the run is held up while the line is written
KINDS = ["symbolic link, appended in place", "symbolic link, renamed over", "hard link, appended in place"]


def lay_out(folder, kind, files):
    robust.lay_out(folder, files)
    if kind.startswith("symbolic"):
        os.symlink(FLO, os.path.join(folder, CLO))
    else:
        os.link(os.path.join(folder, FLO), os.path.join(folder, CLO))


def write_through_other_name(folder, kind, line):
    if kind.endswith("renamed over"):
        beside.append_line(folder, FLO, line)
    else:
        with open(os.path.join(folder, FLO), "ab") as f:
            f.write(line)


def round_result(program, scratch, job):
    kind, seed = job
    rnd = beside.seeded(seed * 10 + KINDS.index(kind))
    work = scratch.folder(f"{KINDS.index(kind)} {seed}")
    bases = rnd.sample(range(0x10000000, 0xF0000000), SIZE)
    files = {"%08X.WUX" % b: b"mail bundle %08X\r\n" % b for b in bases}
    named = sorted(rnd.sample(sorted(files), NAMED))
    files[FLO] = b"".join(b"^%s\r\n" % n.encode() for n in named)
    lay_out(os.path.join(work, "SEEN"), kind, files)
    calls = beside.traced_run(program, work, "SEEN", os.path.join(work, "seen-calls.txt"))
    deletes = [beside.quoted(args) for name, _, args in calls if name == "unlinkat"]
    n = len(deletes) // 4
    # Deleted once the run is let go: the one it is held at, and those before.
    gone = set(deletes[:n])
    candidates = [d for d in deletes[n + 64:] if d in files and d not in gone]
    label = f"{kind}, round {seed}"
    if not candidates:
        beside.tidy(work, True)
        return label, False, [f"no delete late enough to name: {len(deletes)} deletes"]
    late = rnd.choice(candidates)
    folder = os.path.join(work, "OUT")
    lay_out(folder, kind, files)
    run = beside.HeldRun(program, work, "OUT", "unlinkat", n, HOLD, os.path.join(work, "held-calls.txt"))
    if not run.wait_held():
        status, out, err = run.finish()
        beside.tidy(work, True)
        return label, False, [f"never reached unlinkat {n}: status {status} {err[:200]!r}"]
    write_through_other_name(folder, kind, b"^%s\r\n" % late.encode())
    in_time = run.still_held()
    status, out, err = run.finish()
    after = robust.snapshot(folder)
    problems = []
    if after.get(late) != files[late]:
        problems.append(f"{late}, named through {FLO} during the sweep, deleted")
    lost = [name for name in named if after.get(name) != files[name]]
    if lost:
        problems.append(f"{len(lost)} files named from the start lost: {lost[:4]}")
    held = [name for name in after if name.endswith(".WU_")]
    if held:
        problems.append(f"held files left: {held[:4]}")
    if status != 0 or err:
        problems.append(f"status {status}, stderr {err[:200]!r}")
    if not in_time:
        problems = []  # the line came after the run went on: not judged
    beside.tidy(work, bool(problems))
    return label, in_time, problems


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else beside.rounds_from_env("WUX_LINKED_FLOW_ROUNDS", 3)
    started = time.monotonic()
    scratch = robust.Scratch("linked-flow")
    jobs = [(kind, seed) for kind in KINDS for seed in range(1, rounds + 1)]
    results = {}

    def work(job):
        results[job] = round_result(program, scratch, job)
        return results[job][2]

    failures = robust.parallel(jobs, work)
    failures = [(results[j][0], p) for j, p in failures]
    scratch.done(bool(failures))
    status = report("linked flow file", failures, len(jobs), started)
    for kind in KINDS:
        mine = [results[(kind, s)] for s in range(1, rounds + 1)]
        judged = [r for r in mine if r[1]]
        print(f"  {kind:34}: named file deleted in {sum(1 for r in judged if r[2])} of {len(judged)} rounds"
              f"{'' if len(judged) == len(mine) else f', {len(mine) - len(judged)} rounds late'}")
    return status


if __name__ == "__main__":
    sys.exit(main())
