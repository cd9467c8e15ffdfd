# SPDX-License-Identifier: MIT
"""DOSBox started headless (SDL's dummy drivers) from a generated
configuration, as every test that runs a DOS program starts it: Y: is a
scratch folder that holds the program, one batch file and the results. It
needs nothing of a build, so that the tools check can start it before any
build is configured."""
import os
import subprocess

# Generous for one start that runs every scenario (about a second in all);
# only a program that hangs comes near it.
TIMEOUT_SECONDS = 120
CONFIGURATION = """\
[sdl]
output=surface
[dosbox]
memsize=4
[cpu]
core=normal
cycles=max
[mixer]
nosound=true
[speaker]
pcspeaker=false
[midi]
mpu401=none
mididevice=none
[autoexec]
mount y "{drive_y}"
y:
call y:\\RUN.BAT
exit
"""


def start(scratch, drive_y, home, log=False):
    """Starts DOSBox headless, with Y: the folder `drive_y`, to run
    y:\\RUN.BAT, from a configuration written into `scratch`; DOSBox writes
    its own settings into `home`. Raises subprocess.TimeoutExpired after
    TIMEOUT_SECONDS. With `log`, what DOSBox printed is the result's stdout."""
    configuration = os.path.join(scratch, "dosbox.conf")
    with open(configuration, "w") as f:
        f.write(CONFIGURATION.format(drive_y=drive_y))
    environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", HOME=home)
    if log:
        output = {"stdout": subprocess.PIPE, "stderr": subprocess.STDOUT}
    else:
        output = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    return subprocess.run(["dosbox", "-conf", configuration, "-exit"], env=environment,
                          timeout=TIMEOUT_SECONDS, **output)


def noted_failure(status_path):
    """Whether the batch line `if errorlevel 1 echo failed > FILE` noted a
    non-zero exit status in FILE, the host file `status_path`. DOSBox's shell
    opens the redirection before it tests the condition, so the file exists
    either way; only its text tells."""
    if not os.path.exists(status_path):
        return False
    with open(status_path, "rb") as f:
        return b"failed" in f.read()
