# SPDX-License-Identifier: MIT
# The user's scripts beside the program: wux-preview and wux-nightly on
# fixture outbounds (tests/scripts), their batch forms in the Windows zip
# under Wine's cmd, and WUXNIGHT.BAT of the DOS zip in DOSBox. Every part
# runs; the suite fails when any did.
set -euo pipefail
make >/dev/null
make win win32 >/dev/null
make dos >/dev/null
status=0
bash tests/scripts/unix_scripts.sh || status=1
bash tests/scripts/windows_scripts.sh || status=1
bash tests/scripts/dos_scripts.sh || status=1
exit "$status"
