# SPDX-License-Identifier: MIT
# The scenario table against dist/WUX.COM, in DOSBox: with C: a mounted host
# folder, and with C: a FAT image (directory order, hidden and system files);
# Ctrl-C during a run; and too little free memory.
set -euo pipefail
make dos
python3 tests/e2e/run_scenarios.py --platform dos --program dist/WUX.COM
python3 tests/e2e/run_scenarios.py --platform dos --dos-drive image --program dist/WUX.COM
python3 tests/platform/msdos/run_break_test.py build/dos/BRKTEST.COM
python3 tests/platform/msdos/run_memory_test.py dist/WUX.COM build/dos/WUX.map build/dos/MEMLEFT.COM docs/WUX.TXT
