#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# WUXNIGHT.BAT, as WUX103.ZIP ships it (CR LF, from build/dos/release)
# beside WUX.COM, run by DOSBox's shell on host folders: the report in the
# log as WUX.COM writes it, and behind it what the batch file tells. (In
# DOSBox a host file without write permission is deleted all the same, so
# a Killing run that leaves files cannot be brought about here.)
#   dos_scripts.sh    from the top of the repository, after `make dos`
set -euo pipefail
top=$PWD
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }
# shellcheck source=tests/scripts/lay_out.sh
. "$top/tests/scripts/lay_out.sh"
tools/check-crlf.sh build/dos/release/WUXNIGHT.BAT

# label | steps | what the end of the log says ("-": nothing after the report)
while IFS='|' read -r label steps says; do
  drive=$scratch/y
  rm -rf "$drive"; mkdir -p "$drive" "$scratch/home"
  cp dist/WUX.COM build/dos/release/WUXNIGHT.BAT "$drive/"
  # shellcheck disable=SC2086
  lay_out "$drive/OUT" $steps
  (cd "$drive" && mkdir ALONE && cp -r OUT ALONE/)
  printf 'WUX >Y:\\ALONE.LOG Y:\\ALONE\\OUT\r\nCALL WUXNIGHT.BAT Y:\\OUT Y:\\LAST.LOG\r\n' >"$drive/RUN.BAT"
  PYTHONPATH="$top/tests" python3 - "$scratch" "$drive" "$scratch/home" <<'PY'
import sys
from wuxtest.drivers import dosbox
dosbox.start(sys.argv[1], sys.argv[2], sys.argv[3])
PY
  problem=
  [ -f "$drive/LAST.LOG" ] || problem=" no log"
  report=$(sed 's|Y:\\ALONE\\OUT|Y:\\OUT|' "$drive/ALONE.LOG" 2>/dev/null | tr -d '\r' | grep -v '^WUXNIGHT' | sort)
  logged=$(tr -d '\r' <"$drive/LAST.LOG" 2>/dev/null | grep -v '^WUXNIGHT' | sort)
  [ -n "$report" ] && [ "$logged" = "$report" ] || problem+=" the log is not WUX.COM's report: $logged"
  told=$(tr -d '\r' <"$drive/LAST.LOG" 2>/dev/null | grep '^WUXNIGHT' || true)
  if [ "$says" = - ]; then
    [ -z "$told" ] || problem+=" the log tells: $told"
  else
    grep -qF -- "$says" <<<"$told" || problem+=" the log does not tell '$says': $told"
  fi
  if [ -z "$problem" ]; then ok "WUXNIGHT.BAT: $label"; else fail "WUXNIGHT.BAT: $label:$problem"; fi
done <<'CASES'
the sample outbound: nothing to tell||-
a held file whose queued name came back stays held|twin:00A1FF02|WUXNIGHT: held *.WU_ files are left in Y:\OUT
CASES
exit "$failed"
