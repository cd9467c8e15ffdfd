# SPDX-License-Identifier: MIT
# Ctrl-C (a SIGINT to the Wine process, which Wine turns into a console
# control event) during the protect pass and during the sweep of wux.exe
# under Wine, in a Wine prefix of its own. Fails when a file is deleted
# after it, a held file is left or the report is not whole.
# WUX_INTERRUPTS_WINE_ROUNDS and WUX_INTERRUPTS_WINE_FILES set the rounds
# and the size. Then a Ctrl-C while wux.exe waits to write into a pipe that
# nobody reads: fails when the run does not end, or leaves the outbound
# locked. Needs wine (tests/deps/windows.txt).
# runs alone: a Ctrl-C during the sweep may be followed by 20 deletes while
# Wine delivers the console event, which the load of other suites stretches
set -euo pipefail
make win
python3 tests/robust/interrupts.py --platform windows dist/wux.exe
python3 tests/robust/blocked_report.py --platform windows dist/wux.exe
