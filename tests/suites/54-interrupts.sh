# SPDX-License-Identifier: MIT
# SIGINT, SIGTERM, SIGHUP and SIGQUIT during the protect pass and during the
# sweep of an outbound of thousands of files. Fails when a file is deleted
# after the signal, a held file is left or the report is not whole.
# WUX_INTERRUPTS_ROUNDS and WUX_INTERRUPTS_FILES set the rounds and the size.
# Then the same signals while the run waits to write into a pipe or a
# terminal that nobody reads: fails when the run does not end by the signal,
# or leaves the outbound locked.
set -euo pipefail
make
python3 tests/robust/interrupts.py --platform unix dist/wux
python3 tests/robust/blocked_report.py --platform unix dist/wux
