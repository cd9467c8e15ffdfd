# README.md: every sh block runs on a stand-in machine (its output compared
# where the README shows it), every Windows and DOS block is checked against
# the build and itself. See tests/readme/run_readme.py.
set -euo pipefail
make unix >/dev/null
python3 tests/readme/run_readme.py README.md
# docs/recovery.md: its commands run the same way.
python3 tests/readme/run_readme.py docs/recovery.md
