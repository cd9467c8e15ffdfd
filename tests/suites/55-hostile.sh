# SPDX-License-Identifier: MIT
# Hostile input that the scenario table cannot lay out (tests/hostile):
# an 8 MiB flow line, binary junk, high bytes in host names, arguments of
# several KiB, links renamed by a restore; against dist/wux.
set -euo pipefail
make >/dev/null
python3 tests/hostile/run_hostile.py --program dist/wux
