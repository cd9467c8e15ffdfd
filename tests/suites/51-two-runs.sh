# SPDX-License-Identifier: MIT
# Two runs of wux at once on one outbound: held up, slowed, stopped, each
# naming the outbound its own way. Fails when a named file is lost, a held
# file is left or a report is wrong. WUX_TWO_RUNS_ROUNDS sets the rounds.
set -euo pipefail
make
python3 tests/robust/two_runs.py --platform unix dist/wux
