#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the Ctrl-C checks in DOSBox, in one start of it.

BRKTEST.COM checks the layer's handling: its own handler only while held,
the original vector back afterwards, a key pressed while held seen as
pending and kept back, taking effect (the program ends, status 0) only when
it is let go.

BRKPROT.COM and BRKSWEEP.COM (next to BRKTEST.COM) are the whole program
with the key pressed during its run: right after the first file is held, and
right after the first delete of the sweep. Then no file may be deleted after
the key, every held file is restored, the report is written whole, and the
program ends with status 0.

Prints a closing "N passed, N failed" line."""
import os
import sys
import tempfile

from wuxtest import product, summary, verdict
from wuxtest.drivers import dosbox

EXPECTED = (b"own handler while held\r\noriginal back\r\nnothing pending while not held\r\n"
            b"nothing pending before the key\r\nkey pending while held\r\nkey held back\r\n")
BANNER = product.BANNER
NAMED = ["0000000N.WUX", "0000000M.WUX"]
UNNAMED = ["U1.WUX", "U2.WUX", "U3.WUX"]
FLOW = b"0000000N.WUX\r\n0000000M.WUX\r\n"
# program, outbound folder on C:, output file, status file
RUNS = [("BRKPROT.COM", "PROT", "PROT.TXT", "PSTATUS.TXT"),
        ("BRKSWEEP.COM", "SWEEP", "SWEEP.TXT", "SSTATUS.TXT")]


def lay_out(folder):
    os.makedirs(folder)
    for name in NAMED + UNNAMED:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(name.encode())
    with open(os.path.join(folder, "F.CLO"), "wb") as f:
        f.write(FLOW)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def check_run(moment, folder, output, status_failed):
    """The problems of one whole run with a key pressed `moment`."""
    problems = []
    left = sorted(os.listdir(folder))
    wux = [n for n in left if n.endswith(".WUX")]
    if any(n.endswith(".WU_") for n in left):
        problems.append(f"held files left: {left}")
    for name in NAMED:
        if name not in left:
            problems.append(f"named file {name} lost")
    unnamed_left = [n for n in UNNAMED if n in left]
    # In the protect pass the key comes before any delete; in the sweep it
    # comes right after the first one.
    wanted = len(UNNAMED) if moment == "protect" else len(UNNAMED) - 1
    if len(unnamed_left) != wanted:
        problems.append(f"{len(unnamed_left)} unnamed files left, expected {wanted}: {left}")
    if not output.startswith(BANNER):
        problems.append(f"no banner: {output!r}")
    report = sorted(output[len(BANNER):].split(b"\r\n")[:-1])
    expected_report = sorted(f"C:\\{os.path.basename(folder)}\\{n} still in outbound".encode()
                             for n in wux)
    if report != expected_report or not output.endswith(b"\r\n"):
        problems.append(f"report {output!r}, expected the lines {expected_report!r}")
    if status_failed:
        problems.append("return code not 0")
    return problems


def main():
    program = sys.argv[1]
    programs = os.path.dirname(os.path.abspath(program))
    with tempfile.TemporaryDirectory() as scratch:
        drive_y = os.path.join(scratch, "y")
        drive_c = os.path.join(scratch, "c")
        home = os.path.join(scratch, "home")
        os.makedirs(drive_y)
        os.makedirs(drive_c)
        os.makedirs(home)
        batch = [b"@echo off", b"y:\\BRKTEST.COM > y:\\OUT.TXT",
                 b"if errorlevel 1 echo failed > y:\\STATUS.TXT",
                 f'mount c "{drive_c}"'.encode()]
        with open(os.path.join(drive_y, "BRKTEST.COM"), "wb") as g:
            g.write(read(program))
        for name, folder, output, status in RUNS:
            with open(os.path.join(drive_y, name), "wb") as g:
                g.write(read(os.path.join(programs, name)))
            lay_out(os.path.join(drive_c, folder))
            batch += [f"y:\\{name} C:\\{folder} > y:\\{output}".encode(),
                      f"if errorlevel 1 echo failed > y:\\{status}".encode()]
        with open(os.path.join(drive_y, "RUN.BAT"), "wb") as f:
            f.write(b"\r\n".join(batch) + b"\r\n")
        dosbox.start(scratch, drive_y, home)

        checks = []
        problems = []
        output = read(os.path.join(drive_y, "OUT.TXT"))
        if output != EXPECTED:
            problems.append(f"output {output!r}, expected {EXPECTED!r}")
        if dosbox.noted_failure(os.path.join(drive_y, "STATUS.TXT")):
            problems.append("return code not 0")
        checks.append(("Ctrl-C is seen as pending and held back, then ends the program; "
                       "the vector is restored", problems))
        for (name, folder, output_name, status), moment in zip(RUNS, ["protect", "sweep"]):
            output_path = os.path.join(drive_y, output_name)
            output = read(output_path) if os.path.exists(output_path) else b""
            checks.append((f"Ctrl-C during the {moment} {'pass' if moment == 'protect' else ''}"
                           .strip() + ": nothing deleted after it, held files restored, report whole",
                           check_run(moment, os.path.join(drive_c, folder), output,
                                     dosbox.noted_failure(os.path.join(drive_y, status)))))
    failed = sum(verdict(what, problems) for what, problems in checks)
    return summary("dos break handler", len(checks) - failed, failed)


if __name__ == "__main__":
    sys.exit(main())
