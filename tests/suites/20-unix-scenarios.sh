# SPDX-License-Identifier: MIT
# The scenario table against dist/wux.
set -euo pipefail
make
python3 tests/e2e/run_scenarios.py --platform unix --program dist/wux
