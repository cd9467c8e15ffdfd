# SPDX-License-Identifier: MIT
# The POSIX layer's portable form (the unix-portable preset, dist/portable/wux:
# readdir for the folder read, a hard link for the rename, no Linux-only
# call): its unit tests, the scenario table, the kill points, injected faults,
# signals, a signal while the report waits for a reader, concurrent
# changes, and the limits.
set -euo pipefail
cmake --preset unix-portable >/dev/null
cmake --build --preset unix-portable -j"$(nproc)"
ctest --preset unix-portable
python3 tests/e2e/run_scenarios.py --platform unix --program dist/portable/wux
python3 tests/robust/kill_points.py dist/portable/wux
# The GNU C library's readdir takes an ENOENT from getdents64 for the end of
# the folder, so the portable form cannot tell it here; only a removed folder
# gives it, and that holds no files.
WUX_FAULTS_SKIP=getdents64:ENOENT python3 tests/robust/faults.py dist/portable/wux
python3 tests/robust/signals.py dist/portable/wux
python3 tests/robust/blocked_report.py dist/portable/wux
python3 tests/robust/concurrency.py dist/portable/wux
python3 tests/limits/big_flow_file.py dist/portable/wux
python3 tests/limits/unexaminable_links.py dist/portable/wux
python3 tests/limits/fuse_fat.py dist/portable/wux
