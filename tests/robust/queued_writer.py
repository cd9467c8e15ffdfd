#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A mailer queuing mail while wux runs, and the queued files the run loses.

    queued_writer.py PATH/TO/wux [ROUNDS]   (or WUX_QUEUED_WRITER_ROUNDS)

ROUNDS rounds for each way of queuing and each moment. The ways:

- file first: write X.WUX, then append a flow line naming it;
- line first: append the line, then write X.WUX;
- existing: append a line naming a *.WUX already there that nothing named.

The moments, each a run held up by strace at one call (found in a trace of
an undisturbed run on an outbound laid out the same way):

- before read: before the open of the flow file the mailer appends to;
- after protect: right after the protect pass closed the last flow file,
  before anything the run does next;
- in sweep: before a delete halfway through the sweep.

The mailer queues one to six files per round and, as a careful mailer
does, writes every file whole under a name no run looks at and renames it
(the flow file too: a copy with the line appended, renamed over the old one).
Then a loss is the run's, not a torn read: the documented window (a held
file is missing under its queued name while the run lasts; a flow file
rewritten in place while it is read can lose lines) is never entered.

After the run every queued file must be there under its name with its
bytes, and every file named from the start too; no held file may be left;
the run must exit 0 and list every *.WUX left, each once.

A line naming an existing file appended while the sweep runs is seen at the
run's next look at its flow files, which comes within a few deletes and
milliseconds; the file is then held before the sweep deletes more. Only the
file whose delete is under way when the line comes cannot be kept, so the
mailer never picks that one (nor one deleted before it).
"""
import os
import sys
import time

from wuxtest import beside, report, robust

WAYS = ["file first", "line first", "existing"]
MOMENTS = ["before read", "after protect", "in sweep"]
# Ways and moments whose losses are counted and shown but are not failures.
BEYOND_A_RUN = set()
LAYOUT_DEPENDENT = {"brk", "mmap", "munmap"}
HOLD = 0.5  # seconds the run is held up while the mailer queues
SIZES = [500, 1000, 2000]


def flow_opens(calls, flows):
    """{flow host name: (index of its first open, descriptor it is read by)}.
    The Linux form finds the file by an O_PATH open of its name and reads
    it by an open of that descriptor's /proc/self/fd link."""
    opens = {}
    for i, (name, _, args) in enumerate(calls):
        if name == "openat" and beside.quoted(args) in flows and beside.quoted(args) not in opens:
            fd = args.rsplit("=", 1)[-1].strip()
            if "O_PATH" in args:
                fd = next((a.rsplit("=", 1)[-1].strip() for n, _, a in calls[i + 1:]
                           if n == "openat" and beside.quoted(a) == f"/proc/self/fd/{fd}"), fd)
            opens[beside.quoted(args)] = (i, fd)
    return opens


def hold_point(calls, moment, target, flows, rnd):
    """(call, n, deleted before it) where the run is to be held up."""
    opens = flow_opens(calls, flows)
    if moment == "before read":
        i = opens[target][0]
        return calls[i][0], calls[i][1], []
    if moment == "after protect":
        last, fd = max(opens.values())
        close = next(i for i in range(last + 1, len(calls))
                     if calls[i][0] == "close" and calls[i][2].startswith(fd + ")"))
        # The next call of the program's own: how often libc grows its heap
        # depends on where the address space lies.
        after = next(i for i in range(close + 1, len(calls))
                     if calls[i][0] not in LAYOUT_DEPENDENT)
        return calls[after][0], calls[after][1], []
    deletes = [(n, beside.quoted(args)) for name, n, args in calls if name == "unlinkat"]
    n = rnd.randint(max(1, len(deletes) // 4), max(1, 3 * len(deletes) // 4))
    # The delete the run is held up at goes ahead once it is let go.
    return "unlinkat", n, [name for k, name in deletes if k <= n]


def round_result(program, scratch, job):
    way, moment, seed = job
    rnd = beside.seeded(seed * 100 + WAYS.index(way) * 10 + MOMENTS.index(moment))
    work = scratch.folder(f"{way} {moment} {seed}")
    outbound = beside.random_outbound(rnd, rnd.choice(SIZES), flow_count=rnd.randint(1, 3),
                                      named_share=rnd.uniform(0.1, 0.4))
    target = rnd.choice(outbound.flows)
    beside.lay_out(os.path.join(work, "SEEN"), outbound)
    calls = beside.traced_run(program, work, "SEEN", os.path.join(work, "seen-calls.txt"))
    call, n, deleted_before = hold_point(calls, moment, target, outbound.flows, rnd)
    folder = os.path.join(work, "OUT")
    beside.lay_out(folder, outbound)
    count = rnd.randint(1, 6)
    if way == "existing":
        gone = set(deleted_before)
        candidates = [h for h in outbound.unnamed if h.upper() not in gone and h not in gone]
        queued = {h: outbound.files[h] for h in rnd.sample(candidates, min(count, len(candidates)))}
    else:
        queued = {"7Q%06X.WUX" % rnd.randrange(1 << 24): b"queued %d\r\n" % i for i in range(count)}
    run = beside.HeldRun(program, work, "OUT", call, n, HOLD, os.path.join(work, "held-calls.txt"))
    label = (f"{way}, {moment} ({call} {n}), {len(queued)} queued, "
             f"{len(outbound.files)} files, round {seed}")
    if not run.wait_held():
        status, out, err = run.finish()
        beside.tidy(work, True)
        return label, len(queued), 0, False, [f"never reached {call} {n}: status {status} {err[:200]!r}"]
    for name, data in queued.items():
        line = b"^%s\r\n" % name.upper().encode()
        if way == "file first":
            beside.write_whole(folder, name, data)
            beside.append_line(folder, target, line)
        elif way == "line first":
            beside.append_line(folder, target, line)
            beside.write_whole(folder, name, data)
        else:
            beside.append_line(folder, target, line)
    in_time = run.still_held()
    status, out, err = run.finish()
    after = robust.snapshot(folder)
    problems = []
    lost = [n for n, d in queued.items() if after.get(n) != d]
    named_lost = [n for n in outbound.named if after.get(n) != outbound.files[n]]
    if lost:
        problems.append(f"{len(lost)} of {len(queued)} queued files lost: {lost[:4]}")
    if named_lost:
        problems.append(f"{len(named_lost)} files named from the start lost: {named_lost[:4]}")
    left_held = beside.new_held(folder, outbound.files)
    if left_held:
        problems.append(f"held files left: {left_held[:4]}")
    if status != 0 or err:
        problems.append(f"status {status}, stderr {err[:200]!r}")
    problems += beside.report_problems(out, "OUT", beside.wux_files(folder))
    if not in_time:
        problems = []  # the mailer was not done while the run was held: not judged
    beside.tidy(work, bool(problems) and (way, moment) not in BEYOND_A_RUN)
    return label, len(queued), len(lost), in_time, problems


def main():
    program = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else beside.rounds_from_env(
        "WUX_QUEUED_WRITER_ROUNDS", 20)
    started = time.monotonic()
    scratch = robust.Scratch("queued-writer")
    jobs = [(w, m, s) for w in WAYS for m in MOMENTS for s in range(1, rounds + 1)]
    results = {}

    def work(job):
        results[job] = round_result(program, scratch, job)
        return results[job][4]

    failures = robust.parallel(jobs, work)
    failures = [(results[j][0], p) for j, p in failures if (j[0], j[1]) not in BEYOND_A_RUN]
    scratch.done(bool(failures))
    status = report("queued writer", failures,
                           sum(1 for j in jobs if (j[0], j[1]) not in BEYOND_A_RUN), started)
    print(f"queued writer: {rounds} rounds for each way and moment")
    for w in WAYS:
        for m in MOMENTS:
            mine = [results[(w, m, s)] for s in range(1, rounds + 1)]
            judged = [r for r in mine if r[3]]
            note = "  (beyond a run: not a failure)" if (w, m) in BEYOND_A_RUN else ""
            print(f"  {w:10} {m:13}: {sum(r[2] for r in judged):4} of {sum(r[1] for r in judged):4} "
                  f"queued files lost in {sum(1 for r in judged if r[2])} of {len(judged)} rounds"
                  f"{'' if len(judged) == len(mine) else f', {len(mine) - len(judged)} rounds late'}"
                  f"{note}")
    counted = [r for (w, m, _), r in results.items() if r[3] and (w, m) not in BEYOND_A_RUN]
    print(f"queued writer: {sum(r[2] for r in counted)} of {sum(r[1] for r in counted)} queued "
          f"files lost")
    return status


if __name__ == "__main__":
    sys.exit(main())
