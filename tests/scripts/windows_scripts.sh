#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wux-nightly.bat and wux-preview.bat, as the Windows zip ships them (CR LF,
# from build/windows/release) beside wux.exe and wux32.exe, run by Wine's
# cmd in a prefix of their own. The outbounds are host folders, which Wine
# shows on drive Z:; a file without write permission bits is read-only
# there. Each case lays out examples/outbound changed by a few steps.
#   windows_scripts.sh    from the top of the repository, after `make win win32`
set -euo pipefail
top=$PWD
scratch=$(mktemp -d)
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# shellcheck disable=SC2317 # run by the trap below, which shellcheck does not follow
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  chmod -R u+rwx "$scratch" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }

mkdir -p "$WINEPREFIX"
wineserver -p
wine wineboot -i >/dev/null 2>&1
temp=$WINEPREFIX/drive_c/users/$(id -un)/Temp
mkdir -p "$temp"

bin=$scratch/bin
mkdir "$bin"
cp dist/wux.exe dist/wux32.exe build/windows/release/wux-nightly.bat build/windows/release/wux-preview.bat "$bin/"
tools/check-crlf.sh "$bin/wux-nightly.bat" "$bin/wux-preview.bat"
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# lay_out FOLDER STEPS...: the sample outbound in FOLDER, changed by each step.
# shellcheck source=tests/scripts/lay_out.sh
. "$top/tests/scripts/lay_out.sh"
listing() { (cd "$1" && find . ! -name . -printf '%p %m %s\n' | LC_ALL=C sort | paste -sd' '); }
# cmd /c takes the rest of its command line as the command.
run_bat() { wine cmd /c "$(winpath "$bin/$1") $(winpath "$2")"; }
# wux.exe alone, its outbound as the raw rest of its command line: Wine
# would quote one argument with a blank in it, so each word is one.
run_wux() { local words; read -ra words <<<"$(winpath "$1")"; wine "$bin/wux.exe" "${words[@]}"; }

# --- wux-nightly.bat: wux.exe's report unchanged, the reasons on standard
# error, status 1 when the run needs a look; against a run of wux.exe
# alone on the same layout at the same path.
# label | folder | steps | status | what standard error says ("-": nothing)
while IFS='|' read -r label folder steps status says; do
  out="$scratch/$folder"
  # shellcheck disable=SC2086
  lay_out "$out" $steps
  run_wux "$out" >"$scratch/wux.out" 2>/dev/null
  wux_left=$(listing "$out")
  # shellcheck disable=SC2086
  lay_out "$out" $steps
  got=0
  run_bat wux-nightly.bat "$out" >"$scratch/nightly.out" 2>"$scratch/nightly.err" || got=$?
  problem=
  [ "$got" = "$status" ] || problem="status $got, not $status"
  cmp -s "$scratch/wux.out" "$scratch/nightly.out" || problem+=" standard output is not wux.exe's report: $(od -c "$scratch/nightly.out" | head -n 3)"
  [ "$(listing "$out")" = "$wux_left" ] || problem+=" left $(listing "$out") where wux.exe alone leaves $wux_left"
  if [ "$says" = - ]; then
    [ ! -s "$scratch/nightly.err" ] || problem+=" standard error: $(cat "$scratch/nightly.err")"
  else
    grep -qiF -- "$says" "$scratch/nightly.err" || problem+=" standard error does not say '$says': $(cat "$scratch/nightly.err")"
  fi
  if [ -z "$problem" ]; then ok "wux-nightly.bat: $label"; else fail "wux-nightly.bat: $label: $problem"; fi
done <<'CASES'
the sample outbound: two kept, two deleted|out||0|-
a path with blanks, given without quotes|my out b||0|-
a held file whose queued name came back stays held|out|twin:00A1FF02|1|00A1FF02.WU_
a held name in lower case, left by a run that had nothing to process|out|-00A1FF02.WUX -00A1FF03.WUX -00A1FF04.WUX -00A1FF05.WUX +00a1ff05.wu_|1|00a1ff05.wu_
a Killing run that deleted every *.WUX file|out|-0001000A.CLO|0|-
a Killing run stopped by a read-only file|out|-0001000A.CLO ro:00A1FF02.WUX|1|a Killing run (no flow file) left *.WUX files
flow files that name no file there: nothing after the banner|out|clo:0001000A.CLO=;no-file-named-here|1|nothing follows the banner: every *.WUX file was deleted
read-only unnamed files: the report lists them, nothing deleted|out|ro:00A1FF04.WUX ro:00A1FF05.WUX|1|the report lists *.WUX files that no flow file names, and the run deleted nothing: it was in doubt (a flow file it could not read, a hold that failed, a node that stayed busy) or may not write the outbound: 00A1FF0
a flow line names its file in lower case: kept, and named|out|clo:0001000A.CLO=#00a1ff02.WUX -00A1FF03.WUX|0|-
the run deleted nothing and a busy flag stands: named|out|ro:00A1FF04.WUX ro:00A1FF05.WUX +0001000B.BSY|1|wux-nightly:   0001000B.BSY
a busy flag of another node, fresh: no look needed|out|+0001000B.BSY|0|-
a busy flag older than an hour|out|old:0001000b.bsy|1|busy flags older than an hour stand in the outbound, and no mail goes to their nodes until they are removed (a mailer or tool that crashed?): 0001000b.bsy
CASES

got=0
run_bat wux-nightly.bat "$scratch/no such folder" >"$scratch/nightly.out" 2>"$scratch/nightly.err" || got=$?
if [ "$got" = 1 ] && [ ! -s "$scratch/nightly.out" ] && grep -qF "is no folder" "$scratch/nightly.err"; then
  ok "wux-nightly.bat: an outbound that is no folder fails instead of Nothing to process"
else
  fail "wux-nightly.bat: an outbound that is no folder: status $got, $(cat "$scratch/nightly.out" "$scratch/nightly.err")"
fi

# --help and --version: the usage and the version of the release.
# shellcheck source=/dev/null  # build/product.env is made by the build, not in the tree
. build/product.env
for script in wux-nightly wux-preview; do
  help=$(wine cmd /c "$(winpath "$bin/$script.bat") --help" | tr -d '\r') || true
  version=$(wine cmd /c "$(winpath "$bin/$script.bat") --version" | tr -d '\r') || true
  if [ "$(head -n 1 <<<"$help")" = "usage: $script OUTBOUND" ] && [ "$version" = "$script (wuxsweep) $WUX_VERSION" ]; then
    ok "$script.bat --help and --version"
  else
    fail "$script.bat --help: $help; --version: $version"
  fi
done

# --- wux-preview.bat: what a run would delete, keep, rename back and leave
# held; the outbound untouched, no copy left in %TEMP%, and what it says
# is what wux.exe then does on the same layout.
section() {  # HEADING FILE: the names below the heading, or "none"
  tr -d '\r' <"$2" | awk -v h="$1" '
    index($0, h) == 1 { on = 1; next }
    on && /^  / { sub(/^  /, ""); names = names (names ? " " : "") $0; next }
    on { on = 0 }
    END { print names }' | tr ' ' '\n' | LC_ALL=C sort | paste -sd' '
}
# label | folder | steps | would delete | would keep | renamed back | left held
while IFS='|' read -r label folder steps delete keep back held; do
  out="$scratch/$folder"
  # shellcheck disable=SC2086
  lay_out "$out" $steps
  before=$(listing "$out")
  got=0
  run_bat wux-preview.bat "$out" >"$scratch/preview.out" 2>"$scratch/preview.err" || got=$?
  problem=
  [ "$got" = 0 ] || problem=" status $got: $(cat "$scratch/preview.err")"
  [ "$(listing "$out")" = "$before" ] || problem+=" the outbound changed: $(listing "$out")"
  [ -z "$(ls -A "$temp")" ] || problem+=" left in %TEMP%: $(ls -A "$temp")"
  for part in "would delete|$delete" "would keep|$keep" "would rename back|$back" "would leave held|$held"; do
    shown=$(section "${part%%|*}" "$scratch/preview.out")
    [ "$shown" = "${part#*|}" ] || problem+=" ${part%%|*}: '$shown', not '${part#*|}'"
  done
  find "$out" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort >"$scratch/before"
  run_wux "$out" >/dev/null 2>&1
  gone=$(find "$out" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | comm -23 "$scratch/before" - | grep -iv '\.wu_$' | paste -sd' ' || true)
  [ "${gone:-none}" = "$delete" ] || problem+=" wux.exe deletes '$gone'"
  if [ -z "$problem" ]; then ok "wux-preview.bat: $label"; else fail "wux-preview.bat: $label:$problem"; fi
done <<'CASES'
the sample outbound|out||00A1FF04.WUX 00A1FF05.WUX|00A1FF02.WUX 00A1FF03.WUX|none|none
a path with blanks|my out b||00A1FF04.WUX 00A1FF05.WUX|00A1FF02.WUX 00A1FF03.WUX|none|none
a read-only unnamed file is kept, as its attribute is copied|out|-00A1FF04.WUX ro:00A1FF05.WUX|none|00A1FF02.WUX 00A1FF03.WUX 00A1FF05.WUX|none|none
a held file is renamed back|out|held:00A1FF02|00A1FF04.WUX 00A1FF05.WUX|00A1FF02.WUX 00A1FF03.WUX|00A1FF02.WUX|none
a held file with its twin stays held|out|twin:00A1FF02|00A1FF04.WUX 00A1FF05.WUX|00A1FF02.WUX 00A1FF03.WUX|none|00A1FF02.WU_
a Killing run|out|-0001000A.CLO|00A1FF02.WUX 00A1FF03.WUX 00A1FF04.WUX 00A1FF05.WUX|none|none|none
CASES
# The outbound given through a link to it (Wine shows a host link to a
# folder as the folder): the preview of the sample, the outbound untouched.
lay_out "$scratch/real"
ln -s "$scratch/real" "$scratch/link"
before=$(listing "$scratch/real")
got=0
run_bat wux-preview.bat "$scratch/link" >"$scratch/preview.out" 2>"$scratch/preview.err" || got=$?
if [ "$got" = 0 ] && [ "$(listing "$scratch/real")" = "$before" ] \
   && [ "$(section "would delete" "$scratch/preview.out")" = "00A1FF04.WUX 00A1FF05.WUX" ]; then
  ok "wux-preview.bat: an outbound given through a link is left as it was"
else
  fail "wux-preview.bat: an outbound given through a link: status $got, left $(listing "$scratch/real"), $(cat "$scratch/preview.out" "$scratch/preview.err")"
fi
exit "$failed"
