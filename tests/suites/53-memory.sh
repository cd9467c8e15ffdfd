# SPDX-License-Identifier: MIT
# Runs short of memory (ulimit -v swept from where the program can start):
# a failed allocation is a failed service, never an abort or a lost file.
set -euo pipefail
make
python3 tests/limits/memory.py dist/wux
