# SPDX-License-Identifier: MIT
"""dist/wux.exe under Wine, in a prefix of its own: a run is stopped by
SIGSTOP to the process that runs wux.exe, and interrupted by a SIGINT to it,
which Wine turns into a Ctrl-C event (it runs the program's console control
handlers on a thread of their own, as Windows does). No strace here: a Wine
program's renames and deletes are made by the Wine server, so the moment to
interrupt is seen in the outbound. Wine's launcher gives status 0 whatever
the program's exit code, so exit codes are not judged."""
import contextlib
import os
import signal
import subprocess
import time

from wuxtest import beside, robust, wine
from wuxtest.runners.unix import Interrupted, present

RUN_LIMIT = 600


class Runner:
    title = " under Wine"
    scratch_label = "-wine"
    two_runs_rounds = ("WUX_TWO_RUNS_WINE_ROUNDS", 100)
    sizes = [100, 300, 1000]
    disturbances = ["none", "stopped"]
    # A stop comes within the first half of the first run's running time,
    # which is mostly Wine's start of the program.
    stop_within = 0.5
    interrupt_rounds = ("WUX_INTERRUPTS_WINE_ROUNDS", 3)
    interrupt_files = ("WUX_INTERRUPTS_WINE_FILES", 3000)
    signals = [("Ctrl-C", signal.SIGINT)]
    # The event reaches the program on a thread Wine starts for it, so a few
    # more deletes may finish after it; the figures show how many did.
    sweep_slack = 20
    checks_status = False
    # A blocked report: into pipes only. Wine's process sleeps in its server
    # calls whether it writes or not, so the run counts as waiting by the
    # outbound and the pipe alone: bytes in the pipe, and no more for these
    # many looks in a row.
    outputs = ("pipe", "late reader", "full pipe")
    blocked_looks = 5
    blocked_wait = 300
    small_writes_whole = False

    def __init__(self, program, env):
        self.program, self.env = program, env

    @classmethod
    @contextlib.contextmanager
    def started(cls, program):
        with wine.prefix() as env:
            yield cls(program, env)

    def lay_out(self, work, outbound):
        beside.lay_out(os.path.join(work, "OUT"), outbound)

    def spellings(self, work):
        """(label, current folder, argument) ways to name work/OUT."""
        out = os.path.join(work, "OUT")
        return [
            ("full path", work, wine.windows_path(out)),
            ("other case", work, wine.windows_path(out).lower()),
            ("relative", work, "OUT"),
            ("dot", out, "."),
            ("dot-dot", out, "..\\OUT"),
        ]

    def disturbance_injections(self, disturbance, rnd, outbound):
        return None

    def argument_for(self, work):
        return wine.windows_path(os.path.join(work, "OUT"))

    def start(self, cwd, argument, injections=None, stdout=subprocess.PIPE):
        return subprocess.Popen(["wine", self.program, argument], cwd=cwd, env=self.env,
                                stdout=stdout, stderr=subprocess.PIPE,
                                preexec_fn=robust.child_start)

    def program_pid(self, process, cwd, argument):
        return wine.program_pid(process, argument, cwd)

    def asleep(self, process, queued):
        return queued > 0

    def kill(self, process, cwd, argument):
        pid = wine.program_pid(process, argument, cwd)
        if pid is not None:
            os.kill(pid, signal.SIGKILL)
        process.kill()
        process.wait()

    def finish(self, process):
        return beside.finish(process, RUN_LIMIT)

    def seconds_of_run(self, work, argument):
        t = time.monotonic()
        subprocess.run(["wine", self.program, argument], cwd=work, env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=RUN_LIMIT)
        return time.monotonic() - t

    def further_cases(self, scratch, timing):
        """Two names that share no path, and held files restored by another
        process, each with the first run stopped while it holds its files."""
        return [drive_letter_case(self, scratch, timing), restored_case(self, scratch)]

    def interrupt(self, work, outbound, sig, moment, rnd):
        """Sends the signal to the process that runs wux.exe at a moment it
        sees in the outbound: during the protect pass, once a share of the
        named files carry held names, with every unnamed file still there;
        during the sweep, once a share of the unnamed files are gone."""
        folder = os.path.join(work, "OUT")
        argument = self.argument_for(work)
        named, unnamed = len(outbound.named), len(outbound.unnamed)
        launcher = self.start(work, argument)
        done = Interrupted("", argument)
        deadline = time.monotonic() + RUN_LIMIT
        while launcher.poll() is None and time.monotonic() < deadline:
            names = set(os.listdir(folder))
            held = sum(1 for n in names if n.upper().endswith(".WU_"))
            left = sum(1 for h in outbound.unnamed if h in names)
            due = (held >= max(1, named // 3) if moment == "protect"
                   else left <= unnamed - max(1, unnamed // 3))
            if due:
                pid = wine.program_pid(launcher, argument)
                if pid is None:
                    break
                done.left_at_signal = present(folder, outbound.unnamed)
                os.kill(pid, sig)
                done.sent = done.in_time = True
                break
            time.sleep(0.002)
        try:
            done.out, done.err = launcher.communicate(timeout=max(1, deadline - time.monotonic()))
            done.status = launcher.returncode
        except subprocess.TimeoutExpired:
            launcher.kill()
            launcher.communicate()
            done.sent = done.in_time = False
            done.problems.append("hung")
            return done
        if not done.sent:
            done.problems.append(f"no Ctrl-C sent: the run ended first ({launcher.returncode})")
        return done


def stopped_holder_case(runner, scratch, title, disturb, prepare=lambda work: None):
    """A run by the outbound's Z: path, stopped while it holds every named
    file, and `disturb(work)` meanwhile, which returns the further runs it
    started as (argument, process) and what it saw; `prepare(work)` comes
    before the run. (label, named files, named files lost, problems)."""
    rnd = beside.seeded(4242)
    for attempt in range(3):
        work = scratch.folder(f"{title} {attempt}")
        outbound = beside.random_outbound(rnd, 1000, named_share=0.3)
        folder = os.path.join(work, "OUT")
        beside.lay_out(folder, outbound)
        prepare(work)
        label = f"{title}: {len(outbound.named)} named files"
        held = {robust.held_name(n) for n in outbound.named}
        first_argument = wine.windows_path(folder)
        first = runner.start(work, first_argument)
        pid = None
        holding = False
        while first.poll() is None:
            pid = pid or wine.program_pid(first, first_argument, work)
            if pid and held <= set(os.listdir(folder)):
                os.kill(pid, signal.SIGSTOP)
                holding = held <= set(os.listdir(folder))
                break
            time.sleep(0.001)
        if not holding:
            # It got past the hold before it was stopped: this layout says
            # nothing. Again, on a fresh one.
            if pid:
                os.kill(pid, signal.SIGCONT)
            first.communicate(timeout=RUN_LIMIT)
            beside.tidy(work, False)
            continue
        others, seen = disturb(work)
        os.kill(pid, signal.SIGCONT)
        runs = [(first_argument, first)] + others
        outputs = [p.communicate(timeout=RUN_LIMIT)[0] for _, p in runs]
        lost, _, problems = beside.losses(folder, outbound)
        for (argument, _), out in zip(runs, outputs):
            problems += [f"run by {argument}: {p}" for p in
                         beside.report_problems(out, argument, outbound.named)]
        print(f"{label}: {seen}, {len(lost)} named files lost")
        beside.tidy(work, bool(problems))
        return label, len(outbound.named), len(lost), problems
    return title, 0, 0, ["the first run was never stopped while it held its files"]


def drive_letter_case(runner, scratch, timing):
    """Z:\\...\\OUT and D:\\OUT, one folder: D: a drive letter of the prefix
    (a link in its dosdevices) for the folder above OUT. The second run, by
    D:\\OUT, is started while the first holds every named file and given a
    while to finish. A second run that does not wait for the first restores
    the held files as its own, and the first one's sweep then deletes them."""
    letter = os.path.join(runner.env["WINEPREFIX"], "dosdevices", "d:")

    # Before the first run starts: Wine gives a folder on its Unix drives
    # another volume serial number once a drive letter is added (the letter's
    # own in some states, zero in others), where Windows keeps one serial per
    # volume. Runs of a sysop's machine find its drives in place.
    def add_letter(work):
        if os.path.lexists(letter):
            os.remove(letter)
        os.symlink(work, letter)

    def second_run(work):
        second = runner.start(work, "D:\\OUT")
        # The time the second run has to do harm while the first is stopped:
        # many times what a whole run takes. A run that waits for the lock
        # ends only after the first one.
        try:
            second.wait(timeout=10 * timing[1000] + 5)
        except subprocess.TimeoutExpired:
            pass
        seen = "the D: run waited" if second.poll() is None else "the D: run did not wait"
        return [("D:\\OUT", second)], seen
    try:
        return stopped_holder_case(runner, scratch, "two drive letters", second_run, add_letter)
    finally:
        if os.path.lexists(letter):
            os.remove(letter)


def restored_case(runner, scratch):
    """Another process renames every held file back while the first run is
    stopped, as a run that takes no lock would: the same files under the
    names the stopped run recorded, alike in every stamp but their change
    time. The run must see that they are not the files it recorded under
    those names (they took them again since), and leave them."""
    def restore(work):
        folder = os.path.join(work, "OUT")
        names = [n for n in os.listdir(folder) if n.upper().endswith(".WU_")]
        for name in names:
            os.rename(os.path.join(folder, name), os.path.join(folder, name[:-1] + (
                "x" if name[-2].islower() else "X")))
        return [], f"{len(names)} held files renamed back beside it"
    return stopped_holder_case(runner, scratch, "held files restored by another", restore)
