# SPDX-License-Identifier: MIT
# SIGINT, SIGTERM, SIGHUP and SIGQUIT during the protect pass and during the
# sweep of an outbound of thousands of files. Fails when a file is deleted
# after the signal, a held file is left or the report is not whole.
# WUX_INTERRUPTS_ROUNDS and WUX_INTERRUPTS_FILES set the rounds and the size.
set -euo pipefail
make
python3 tests/robust/interrupts.py dist/wux
