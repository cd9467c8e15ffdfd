# SPDX-License-Identifier: MIT
# The scenario table against dist/wux.exe under Wine.
set -euo pipefail
make win
python3 tests/e2e/run_scenarios.py --platform windows --program dist/wux.exe
