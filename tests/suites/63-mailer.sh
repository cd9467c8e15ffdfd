# SPDX-License-Identifier: MIT
# wux beside a real mailer: two binkd nodes on 127.0.0.1, with runs during
# their sessions, and runs that meet a node's busy flag (waited for, given
# up after the bound of 5 minutes, a stale one of a killed run). Fails when
# binkd drops a line or a session dies, a named file does not arrive byte
# for byte, a held file or a flag is left, or a run does not wait, give up
# or go on as it must. WUX_MAILER_ROUNDS sets the rounds of sessions.
# time limit: 900
set -euo pipefail
command -v binkd >/dev/null || { echo "binkd is missing: install tests/deps/mailer.txt"; exit 1; }
make >/dev/null
python3 tests/mailer/run_mailer.py dist/wux
