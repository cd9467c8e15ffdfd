# SPDX-License-Identifier: MIT
# README.md: every sh block runs on a stand-in machine (its output compared
# where the README shows it), every Windows and DOS block is checked against
# the build and itself. See tests/readme/run_readme.py.
set -euo pipefail
make >/dev/null
python3 tests/readme/run_readme.py README.md
# docs/recovery.md: its commands run the same way.
python3 tests/readme/run_readme.py docs/recovery.md
# docs/developing.md: its commands run the same way.
python3 tests/readme/run_readme.py docs/developing.md
# What the documents say of the program beyond their commands.
bash tests/readme/check_claims.sh
# The nightly job's systemd units, which the README quotes.
bash tests/readme/verify_units.sh
