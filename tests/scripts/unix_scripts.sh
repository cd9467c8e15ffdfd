#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# wux-nightly and wux-preview (scripts/), installed as a user finds them:
# in one folder with the program, dist/wux. Each case lays out a small
# outbound: examples/outbound changed by a few steps (below).
#   unix_scripts.sh    from the top of the repository, after `make`
set -euo pipefail
top=$PWD
scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }

bin=$scratch/bin
mkdir "$bin"
cp dist/wux scripts/wux-nightly scripts/wux-preview "$bin/"

# lay_out FOLDER STEPS...: the sample outbound in FOLDER, changed by each step.
# shellcheck source=tests/scripts/lay_out.sh
. "$top/tests/scripts/lay_out.sh"
# What a folder holds, to the byte: names, kinds, modes, sizes, times, link
# targets and contents.
snapshot() {
  (cd "$1" && find . -printf '%p %y %m %s %T@ %l\n' | LC_ALL=C sort
   find . -type f -exec md5sum {} + | LC_ALL=C sort)
}

# --- wux-nightly: wux's report unchanged on standard output, the reasons
# on standard error, status 1 when the run needs a look. Each case is run
# once by wux alone and once by the wrapper, on the same layout at the same
# path, by the same user (nobody: a user who may not do all that root may):
# the wrapper's output and the outbound after it must be wux's.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  chmod 755 "$scratch" "$bin"
  as() { if [ "$1" = nobody ]; then shift; setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; else shift; "$@"; fi; }
else
  as() { [ "$1" = root ] || return 99; shift; "$@"; }
fi
# label | user | folder | steps | status | what standard error says ("-": nothing)
while IFS='|' read -r label user folder steps status says; do
  out="$scratch/$folder"
  # shellcheck disable=SC2086
  lay_out "$out" $steps
  got=0
  as "$user" "$bin/wux" "$out" >"$scratch/wux.out" || got=$?
  if [ "$got" = 99 ]; then echo "skip wux-nightly: $label: it needs root and setpriv"; continue; fi
  wux_left=$(snapshot "$out" | grep -v '^\./ \|^\. ' | awk '{print $1}' | paste -sd' ')
  # shellcheck disable=SC2086
  lay_out "$out" $steps
  got=0
  as "$user" "$bin/wux-nightly" "$out" >"$scratch/nightly.out" 2>"$scratch/nightly.err" || got=$?
  left=$(snapshot "$out" | grep -v '^\./ \|^\. ' | awk '{print $1}' | paste -sd' ')
  problem=
  [ "$got" = "$status" ] || problem="status $got, not $status"
  cmp -s "$scratch/wux.out" "$scratch/nightly.out" || problem+=" standard output is not wux's report"
  [ "$left" = "$wux_left" ] || problem+=" left $left where wux alone leaves $wux_left"
  if [ "$says" = - ]; then
    [ ! -s "$scratch/nightly.err" ] || problem+=" standard error: $(cat "$scratch/nightly.err")"
  else
    grep -qF -- "$says" "$scratch/nightly.err" || problem+=" standard error does not say '$says': $(cat "$scratch/nightly.err")"
  fi
  if [ -z "$problem" ]; then ok "wux-nightly: $label"; else fail "wux-nightly: $label:$problem"; fi
done <<'CASES'
the sample outbound: two kept, two deleted|root|out||0|-
a path with blanks, passed as one argument|root|my out b||0|-
no *.WUX file: Nothing to process|root|out|-00A1FF02.WUX -00A1FF03.WUX -00A1FF04.WUX -00A1FF05.WUX|0|-
a held file whose queued name came back stays held|root|out|twin:00A1FF02|1|recovery.md
a held name in lower case, left by a run that had nothing to process|root|out|-00A1FF02.WUX -00A1FF03.WUX -00A1FF04.WUX -00A1FF05.WUX +00a1ff05.wu_|1|00a1ff05.wu_
a long name ending in .wu_ is no held name|root|out|+bundle-long.wu_|0|-
a Killing run that deleted every *.WUX file|root|out|-0001000A.CLO|0|-
a Killing run stopped by a read-only file|root|out|-0001000A.CLO ro:00A1FF02.WUX|1|a Killing run (no flow file) left *.WUX files
flow files that name no file there: nothing after the banner|root|out|clo:0001000A.CLO=;no-file-named-here|1|nothing follows the banner: every *.WUX file was deleted
read-only unnamed files: the report lists them, nothing deleted|root|out|ro:00A1FF04.WUX ro:00A1FF05.WUX|1|the report lists *.WUX files that no flow file names, and the run deleted nothing
a flow line names its file in lower case: kept, and named|root|out|clo:0001000A.CLO=#00a1ff02.WUX -00A1FF03.WUX|0|-
flow lines ended by a lone CR each name their file|root|out|cr:0001000A.CLO=#00A1FF02.WUX,#00A1FF03.WUX|0|-
names in two letter cases, which wux does not see: Nothing to process|root|out|-00A1FF02.WUX -00A1FF03.WUX -00A1FF04.WUX -00A1FF05.WUX +00a1ff09.wux +00A1FF09.WUX|1|wux said Nothing to process while *.WUX files stand
a busy flag of another node, fresh: no look needed|root|out|+0001000B.BSY|0|-
a busy flag older than an hour|root|out|old:0001000b.bsy|1|busy flags older than an hour stand in the outbound, and no mail goes to their nodes until they are removed (a mailer or tool that crashed?): 0001000b.bsy
an account that may not write the outbound: nothing deleted|nobody|out||1|this user may not write
a flow file the account may not read: nothing deleted|nobody|out|nobody noread:0001000A.CLO|1|this user may not read the flow files 0001000A.CLO, so the run deleted nothing
below a folder the account may not list: Nothing to process|nobody|pass/out|nobody mode:711:..|1|wux said Nothing to process while *.WUX files stand
CASES

# Cases wux itself cannot be brought to here: a stand-in beside the wrapper
# prints what wux prints in them.
stub=$scratch/stub
mkdir "$stub"
cp scripts/wux-nightly "$stub/"
banner=$("$bin/wux" | sed -n 2p)
# label | steps | what the stand-in does | status | what standard error says
while IFS='|' read -r label steps body status says; do
  printf '#!/bin/sh\n%s\n' "$body" >"$stub/wux"
  chmod +x "$stub/wux"
  # shellcheck disable=SC2086
  lay_out "$scratch/out" $steps
  got=0
  "$stub/wux-nightly" "$scratch/out" >/dev/null 2>"$scratch/nightly.err" || got=$?
  if [ "$got" = "$status" ] && grep -qF -- "$says" "$scratch/nightly.err"; then
    ok "wux-nightly: $label"
  else
    fail "wux-nightly: $label: status $got, standard error: $(cat "$scratch/nightly.err")"
  fi
done <<CASES
the search for flow files failed: the banner alone, every *.WUX file still there||printf '\\r\\n%s\\n\\r\\n' '$banner'|1|the search for flow files failed and nothing was touched
wux ended by a signal after its report||printf '\\r\\n%s\\n\\r\\nNothing to process\\r\\n' '$banner'; exit 143|1|wux ended with status 143
a node stayed busy and the run deleted nothing: its flag is named|+0001000A.BSY|printf '\\r\\n%s\\r\\n\\r\\n' '$banner'; for n in 02 03 04 05; do printf 'X:\\\\OUT\\\\00A1FF%s.WUX still in outbound\\r\\n' \$n; done|1|busy flags stand in the outbound, so these nodes are busy (a mailer's session, a tosser at work, or a flag left behind): 0001000A.BSY
a delete failed after others went: the file is named|+0001000A.BSY|printf '\\r\\n%s\\r\\n\\r\\n' '$banner'; rm "\$1/00A1FF05.WUX"; printf 'X:\\\\OUT\\\\00A1FF04.WUX still in outbound\\r\\n'|1|so a delete failed (a read-only file?) and stopped the rest: 00A1FF04.WUX
CASES

got=0
"$bin/wux-nightly" "$scratch/no such folder" >"$scratch/nightly.out" 2>"$scratch/nightly.err" || got=$?
if [ "$got" = 1 ] && [ ! -s "$scratch/nightly.out" ] && grep -qF "is no folder" "$scratch/nightly.err"; then
  ok "wux-nightly: an outbound that is no folder fails instead of Nothing to process"
else
  fail "wux-nightly: an outbound that is no folder: status $got, $(cat "$scratch/nightly.err")"
fi

# --- wux-preview: what a run would delete, keep, rename back and leave
# held, without touching the outbound, and with no copy left behind. What
# it says must be what a run of wux on the same layout then does.
# The names below one heading of the preview, or "none".
section() {  # HEADING FILE
  awk -v h="$1" '
    index($0, h) == 1 { on = 1; if ($0 ~ /: none$/) print "none"; next }
    on && /^  / { sub(/^  /, ""); names = names (names ? " " : "") $0; next }
    on { on = 0 }
    END { if (names) print names }' "$2" | paste -sd' '
}
# label | folder | steps | would delete | would keep | renamed back | left held
while IFS='|' read -r label folder steps delete keep back held; do
  out="$scratch/$folder"
  # shellcheck disable=SC2086
  lay_out "$out" $steps
  before=$(snapshot "$out")
  rm -rf "$scratch/tmp"; mkdir "$scratch/tmp"
  got=0
  TMPDIR=$scratch/tmp "$bin/wux-preview" "$out" >"$scratch/preview.out" 2>"$scratch/preview.err" || got=$?
  problem=
  [ "$got" = 0 ] || problem=" status $got: $(cat "$scratch/preview.err")"
  [ "$(snapshot "$out")" = "$before" ] || problem+=" the outbound changed"
  [ -z "$(ls -A "$scratch/tmp")" ] || problem+=" left in TMPDIR: $(ls -A "$scratch/tmp")"
  [ ! -e "$scratch/outside" ] || [ "$(cat "$scratch/outside")" = outside ] || problem+=" the file a link points to changed"
  for part in "would delete|$delete" "would keep|$keep" "would rename back|$back" "would leave held|$held"; do
    shown=$(section "${part%%|*}" "$scratch/preview.out")
    [ "$shown" = "${part#*|}" ] || problem+=" ${part%%|*}: '$shown', not '${part#*|}'"
  done
  # The real run on the same layout deletes what the preview said.
  find "$out" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort >"$scratch/before"
  "$bin/wux" "$out" >/dev/null
  gone=$(find "$out" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | comm -23 "$scratch/before" - | grep -iv '\.wu_$' | paste -sd' ' || true)
  [ "${gone:-none}" = "$delete" ] || problem+=" a real run deletes '$gone'"
  if [ -z "$problem" ]; then ok "wux-preview: $label"; else fail "wux-preview: $label:$problem"; fi
done <<'CASES'
the sample outbound|out||00A1FF04.WUX 00A1FF05.WUX|00A1FF02.WUX 00A1FF03.WUX|none|none
a path with blanks|my out b||00A1FF04.WUX 00A1FF05.WUX|00A1FF02.WUX 00A1FF03.WUX|none|none
a read-only unnamed file is kept, as its mode is copied|out|-00A1FF04.WUX ro:00A1FF05.WUX|none|00A1FF02.WUX 00A1FF03.WUX 00A1FF05.WUX|none|none
a held file is renamed back|out|held:00A1FF02|00A1FF04.WUX 00A1FF05.WUX|00A1FF02.WUX 00A1FF03.WUX|00A1FF02.WUX|none
a held file with its twin stays held|out|twin:00A1FF02|00A1FF04.WUX 00A1FF05.WUX|00A1FF02.WUX 00A1FF03.WUX|none|00A1FF02.WU_
a link to a file outside: only the link in the copy goes|out|link:00A1FF09.WUX|00A1FF04.WUX 00A1FF05.WUX 00A1FF09.WUX|00A1FF02.WUX 00A1FF03.WUX|none|none
a Killing run|out|-0001000A.CLO|00A1FF02.WUX 00A1FF03.WUX 00A1FF04.WUX 00A1FF05.WUX|none|none|none
CASES

# The outbound given by another path to it: a link (absolute or relative
# target, with or without a trailing slash), a relative path, a path with
# a blank, a link in the middle. The copy is made of the folder itself, wux
# runs only in the copy, and the outbound stays byte for byte as it was.
# label | the argument, run from $scratch
lay_out "$scratch/real out"
ln -s "$scratch/real out" "$scratch/abs link"
ln -s "real out" "$scratch/rel link"
ln -s . "$scratch/via"
before=$(snapshot "$scratch/real out")
while IFS='|' read -r label given; do
  rm -rf "$scratch/tmp"; mkdir "$scratch/tmp"
  got=0
  (cd "$scratch" && TMPDIR=$scratch/tmp "$bin/wux-preview" "${given/@/$scratch}") >"$scratch/preview.out" 2>"$scratch/preview.err" || got=$?
  problem=
  [ "$got" = 0 ] || problem=" status $got: $(cat "$scratch/preview.err")"
  [ "$(snapshot "$scratch/real out")" = "$before" ] || problem+=" the outbound changed"
  [ -z "$(ls -A "$scratch/tmp")" ] || problem+=" left in TMPDIR: $(ls -A "$scratch/tmp")"
  [ "$(section "would delete" "$scratch/preview.out")" = "00A1FF04.WUX 00A1FF05.WUX" ] || problem+=" would delete: $(section "would delete" "$scratch/preview.out")"
  [ "$(section "would keep" "$scratch/preview.out")" = "00A1FF02.WUX 00A1FF03.WUX" ] || problem+=" would keep: $(section "would keep" "$scratch/preview.out")"
  if [ -z "$problem" ]; then ok "wux-preview: $label"; else fail "wux-preview: $label:$problem"; fi
done <<'CASES'
a link to the outbound, no trailing slash|@/abs link
a link to the outbound, with a trailing slash|@/abs link/
a link with a relative target|@/rel link
a relative link with a trailing slash|rel link/
a relative path with a blank|real out
a link in the middle of a relative path|via/via/rel link
CASES

# What a run by another user meets and a copy of the user's own cannot
# show: the preview says so, and the outbound stays as it was. Root may
# write and read everything, so it tries them as nobody.
if [ "$(id -u)" -eq 0 ] && command -v setpriv >/dev/null; then
  as_user() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  chmod 755 "$scratch" "$bin"
  # label | folder | steps | status | what standard error says
  while IFS='|' read -r label folder steps status says; do
    out="$scratch/$folder"
    # shellcheck disable=SC2086
    lay_out "$out" $steps
    before=$(snapshot "$out")
    rm -rf "$scratch/tmp"; mkdir -m 1777 "$scratch/tmp"
    got=0
    TMPDIR=$scratch/tmp as_user "$bin/wux-preview" "$out" >"$scratch/preview.out" 2>"$scratch/preview.err" || got=$?
    problem=
    [ "$got" = "$status" ] || problem=" status $got"
    grep -qF -- "$says" "$scratch/preview.err" || problem+=" standard error does not say '$says': $(cat "$scratch/preview.err")"
    [ "$(snapshot "$out")" = "$before" ] || problem+=" the outbound changed"
    [ -z "$(ls -A "$scratch/tmp")" ] || problem+=" left in TMPDIR: $(ls -A "$scratch/tmp")"
    if [ -z "$problem" ]; then ok "wux-preview as another user: $label"; else fail "wux-preview as another user: $label:$problem"; fi
    chmod -R u+rwx "$scratch/$folder" "$scratch/${folder%%/*}"
  done <<'CASES'
an outbound the user may not write: shown, and said|out||0|you may not write
below a folder the user may not list: shown, and said|pass/out|nobody mode:711:..|0|you may not list
a flow file the user may not read: said, no preview|out|nobody noread:0001000A.CLO|1|you may not read the flow files 0001000A.CLO
CASES
else
  echo "skip wux-preview as another user: it needs root and setpriv"
fi

# --- --help and --version: the usage and the version of the release, on
# standard output, status 0.
# shellcheck source=/dev/null  # build/product.env is made by the build, not in the tree
. build/product.env
for script in wux-nightly wux-preview; do
  help=$("$bin/$script" --help) || help="status $?"
  version=$("$bin/$script" --version) || version="status $?"
  if [ "$(head -n 1 <<<"$help")" = "usage: $script OUTBOUND" ] && [ "$version" = "$script (wuxsweep) $WUX_VERSION" ]; then
    ok "$script --help and --version"
  else
    fail "$script --help: $help; --version: $version"
  fi
done

# --- The scripts are POSIX sh (Debian's /bin/sh is dash) and their pages
# render without a message.
for script in scripts/wux-nightly scripts/wux-preview; do
  if messages=$(shellcheck -s sh "$script" 2>&1); then ok "shellcheck -s sh $script"; else fail "$script: $messages"; fi
done
for page in scripts/wux-nightly.1 scripts/wux-preview.1; do
  messages=$(groff -man -ww -z "$page" 2>&1; mandoc -T lint "$page" 2>&1) || true
  if [ -z "$messages" ]; then ok "$page renders cleanly"; else fail "$page: $messages"; fi
done
exit "$failed"
