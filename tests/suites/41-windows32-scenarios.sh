# SPDX-License-Identifier: MIT
# The scenario table against dist/wux32.exe, the 32-bit Windows build, under
# Wine's 32-bit loader (wine32), as on 32-bit Windows or WOW64.
set -euo pipefail
dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed' \
  || { echo "wine32:i386 is not installed: Wine cannot run 32-bit programs (tests/install-deps.sh installs it)"; exit 1; }
make win32
[ "$(objdump -f dist/wux32.exe | sed -n 's/.*file format //p')" = pei-i386 ] \
  || { echo "dist/wux32.exe is no 32-bit Windows program: $(objdump -f dist/wux32.exe)"; exit 1; }
python3 tests/e2e/run_scenarios.py --platform windows --program dist/wux32.exe
