# SPDX-License-Identifier: MIT
# Kills, injected faults, signals and concurrent changes against dist/wux.
set -euo pipefail
make
python3 tests/robust/kill_points.py dist/wux
python3 tests/robust/faults.py dist/wux
python3 tests/robust/restore_faults.py dist/wux
python3 tests/robust/signals.py dist/wux
python3 tests/robust/concurrency.py dist/wux
