# SPDX-License-Identifier: MIT
# Two runs of wux.exe at once on one outbound under Wine, each naming it its
# own way, one of them stopped for a while in every other round. Fails when
# a named file is lost, a held file is left or a report is wrong.
# WUX_TWO_RUNS_WINE_ROUNDS sets the rounds. Needs wine (tests/deps/windows.txt).
set -euo pipefail
make win
python3 tests/robust/two_runs.py --platform windows dist/wux.exe
