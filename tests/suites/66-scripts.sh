# SPDX-License-Identifier: MIT
# The user's scripts beside the program: wux-preview and wux-nightly on
# fixture outbounds (tests/scripts).
set -euo pipefail
make >/dev/null
bash tests/scripts/unix_scripts.sh
