# SPDX-License-Identifier: MIT
# The Unix and Windows builds at the system's limits: flow files past the
# 4 GiB a DOS file position reaches (sparse files; the Windows program under
# Wine), and flow files behind links the program cannot examine (as a user
# the test creates, when run as root), and a FAT file system through FUSE,
# which renames with neither RENAME_NOREPLACE nor hard links, and a full ext4
# file system (a loop-mounted image), where renames fail for room. The signals
# are in the robustness suite.
set -euo pipefail
make
python3 tests/limits/big_flow_file.py dist/wux
python3 tests/limits/unexaminable_links.py dist/wux
python3 tests/limits/fuse_fat.py dist/wux
python3 tests/limits/full_disk.py dist/wux
make win
python3 tests/limits/big_flow_file.py --wine dist/wux.exe
