# SPDX-License-Identifier: MIT
# Runs short of memory (ulimit -v swept from where the program can start):
# a failed allocation is a failed service, never an abort or a lost file.
set -euo pipefail
make
python3 tests/limits/memory.py dist/wux
# Many named files and few unnamed: the restore's search of the held files
# is the largest list of names of the run, at its peak of memory; a band of
# about 220 KiB of limits left every named file held. Steps of 20 KiB.
python3 tests/limits/memory.py dist/wux --files 10000 --unnamed 10 --span 1500 --step 20
