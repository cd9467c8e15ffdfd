# SPDX-License-Identifier: MIT
# The POSIX layer's portable form (the unix-portable preset, dist/portable/wux:
# readdir for the folder read, which tells no entry's kind, so every entry
# is examined; a hard link for the rename; a watch that always says the flow
# files may have changed; no Linux-only call). What reaches that code: its
# unit tests, the scenario table, the kill points and injected faults (at
# its own calls: link and unlink where the Linux form renames, the reads of
# readdir), signals (its held files restored by the link, the kill held at
# the link), concurrent changes (its folder read and its rename beside
# another process's, every look a search), flow files behind links it
# cannot examine (entries of no known kind), and FAT through FUSE (no hard
# links: the rename it has not).
#
# Not again here, as the Linux build's suites reach nothing of the form's
# own with them: a report blocked in its write (the banner comes before any
# file is held, the report after every one is restored; the writes and the
# lock are the shared layer's), and flow files past 4 GiB (read by the
# shared file reads; the folder read finds them as the scenario table's).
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
python3 tests/robust/concurrency.py dist/portable/wux
python3 tests/limits/unexaminable_links.py dist/portable/wux
python3 tests/limits/fuse_fat.py dist/portable/wux
