#!/usr/bin/env python3
"""Runs BRKTEST.COM in DOSBox and checks what the layer's Ctrl-C handling
did: its own handler only while held, the original vector back afterwards,
and a key pressed while held taking effect (the program ends, status 0) only
when it is let go. Prints a closing "N passed, N failed" line."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from drivers import dos  # noqa: E402

EXPECTED = b"own handler while held\r\noriginal back\r\nkey held back\r\n"


def main():
    program = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        drive_y = os.path.join(scratch, "y")
        home = os.path.join(scratch, "home")
        os.makedirs(drive_y)
        os.makedirs(home)
        with open(program, "rb") as f, open(os.path.join(drive_y, "BRKTEST.COM"), "wb") as g:
            g.write(f.read())
        with open(os.path.join(drive_y, "RUN.BAT"), "wb") as f:
            f.write(b"@echo off\r\ny:\\BRKTEST.COM > y:\\OUT.TXT\r\n"
                    b"if errorlevel 1 echo failed > y:\\STATUS.TXT\r\n")
        configuration = os.path.join(scratch, "dosbox.conf")
        with open(configuration, "w") as f:
            f.write(dos.CONFIGURATION.format(drive_y=drive_y))
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=home)
        subprocess.run(["dosbox", "-conf", configuration, "-exit"], env=environment,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=dos.TIMEOUT_SECONDS)
        with open(os.path.join(drive_y, "OUT.TXT"), "rb") as f:
            output = f.read()
        # DOSBox's shell opens the redirection before it tests the condition,
        # so the file exists either way; only its text tells.
        status = os.path.join(drive_y, "STATUS.TXT")
        status_failed = os.path.exists(status) and b"failed" in open(status, "rb").read()
    problems = []
    if output != EXPECTED:
        problems.append(f"output {output!r}, expected {EXPECTED!r}")
    if status_failed:
        problems.append("return code not 0")
    for p in problems:
        print(f"FAIL Ctrl-C handling: {p}")
    if not problems:
        print("ok   Ctrl-C is held back, then ends the program; the vector is restored")
    print(f"dos break handler: {0 if problems else 1} passed, {1 if problems else 0} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
