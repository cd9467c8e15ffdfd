# The Unix and Windows builds at the system's limits: flow files past the
# 4 GiB a DOS file position reaches (sparse files; the Windows program under
# Wine), and flow files behind links the program cannot examine (as a user
# the test creates, when run as root). The signals and the rename without
# RENAME_NOREPLACE or hard links are in the robustness and unit suites.
set -euo pipefail
make unix
python3 tests/limits/big_flow_file.py dist/wux
python3 tests/limits/unexaminable_links.py dist/wux
make win
python3 tests/limits/big_flow_file.py --wine dist/wux.exe
