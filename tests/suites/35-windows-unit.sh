# SPDX-License-Identifier: MIT
# The Win32 layer's own tests under Wine, in a Wine prefix of their own.
set -euo pipefail
make win-unit
wine=$(command -v wine || command -v wine64)
prefix=$(mktemp -d "${TMPDIR:-/tmp}/wux-win32-unit-XXXXXX")
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; wineserver -w >/dev/null 2>&1 || true; rm -rf "$prefix"' EXIT
# Making the prefix is noisy and takes seconds; the test itself is quick.
"$wine" wineboot -i >/dev/null 2>&1
"$wine" build/windows/wux_win32_test.exe
"$wine" build/windows/wux_break_test.exe
bash tests/platform/win32/out_of_memory.sh build/windows/wux_out_of_memory_test.exe
