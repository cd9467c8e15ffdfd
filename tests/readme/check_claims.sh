#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What the user documents (README.md, run/wux.1, WUX.TXT, wux-windows.txt,
# docs/recovery.md) say of the program beyond their commands, checked
# against dist/wux; and the rules the documents themselves keep.
#   check_claims.sh    from the top of the repository, after `make`
set -euo pipefail
wux=$PWD/dist/wux
scratch=$(mktemp -d)
trap 'chmod -R u+rwx "$scratch" 2>/dev/null; rm -rf "$scratch"' EXIT
failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }

# The output after the three banner lines, CRs removed.
report() { "$wux" "$@" | tr -d '\r' | tail -n +4; }
fresh() { rm -rf "$scratch/out"; mkdir "$scratch/out"; }
# The names in a folder, one a line, in byte order.
names_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort; }

# A "Killing" run prints its one line, also when a read-only file stops it.
fresh
: >"$scratch/out/00A1FF02.WUX"
: >"$scratch/out/00A1FF03.WUX"
chmod a-w "$scratch/out/00A1FF02.WUX"
got=$(report "$scratch/out")
upper=$(printf '%s' "$scratch/out" | LC_ALL=C tr '[:lower:]' '[:upper:]')
if [ "$got" = "Killing $upper\\*.WUX" ] && [ -e "$scratch/out/00A1FF02.WUX" ]; then
  ok "a Killing run stopped by a read-only file prints only its Killing line"
else
  fail "a Killing run with a read-only file printed: $got"
fi

# The banner alone after a run over flow files that mention no .WUX: every
# *.WUX file is gone.
fresh
: >"$scratch/out/00A1FF02.WUX"
printf ';no file named here\r\n' >"$scratch/out/0001000A.CLO"
got=$(report "$scratch/out")
if [ -z "$got" ] && [ ! -e "$scratch/out/00A1FF02.WUX" ]; then
  ok "flow files that mention no .WUX: every *.WUX deleted, the banner alone"
else
  fail "flow files that mention no .WUX: printed '$got', left $(ls "$scratch/out")"
fi

# Links: a flow file that is a symbolic link is read through it, and a link
# in the outbound's path is followed; a *.WUX that is a link is deleted as
# the link, and what it points to stays.
fresh
mkdir "$scratch/elsewhere"
printf '#00A1FF02.WUX\r\n' >"$scratch/elsewhere/flow"
: >"$scratch/elsewhere/target"
ln -s ../elsewhere/flow "$scratch/out/0001000A.CLO"
: >"$scratch/out/00A1FF02.WUX"
: >"$scratch/out/00A1FF03.WUX"
ln -s ../elsewhere/target "$scratch/out/00A1FF04.WUX"
ln -s out "$scratch/linked"
got=$(report "$scratch/linked")
upper=$(printf '%s' "$scratch/linked" | LC_ALL=C tr '[:lower:]' '[:upper:]')
if [ "$got" = "$upper\\00A1FF02.WUX still in outbound" ] && [ -e "$scratch/out/00A1FF02.WUX" ] \
   && [ ! -e "$scratch/out/00A1FF03.WUX" ] && [ ! -L "$scratch/out/00A1FF04.WUX" ] && [ -e "$scratch/elsewhere/target" ]; then
  ok "a linked flow file is read, a linked outbound path followed, a linked *.WUX deleted as the link"
else
  fail "links: printed '$got', left $(ls "$scratch/out"), elsewhere $(ls "$scratch/elsewhere")"
fi
rm -rf "$scratch/elsewhere" "$scratch/linked"

# Only *.CLO files are flow files: an outbound whose only flow file is a
# *.FLO takes the Killing path, and a file named only in a *.HLO is deleted.
fresh
: >"$scratch/out/00A1FF02.WUX"
printf '#00A1FF02.WUX\r\n' >"$scratch/out/0001000A.FLO"
got=$(report "$scratch/out")
upper=$(printf '%s' "$scratch/out" | LC_ALL=C tr '[:lower:]' '[:upper:]')
if [ "$got" = "Killing $upper\\*.WUX" ] && [ ! -e "$scratch/out/00A1FF02.WUX" ]; then
  ok "a *.FLO alone is no flow file: Killing, and the file it names is deleted"
else
  fail "a *.FLO alone: printed '$got', left $(ls "$scratch/out")"
fi
fresh
: >"$scratch/out/00A1FF02.WUX"
: >"$scratch/out/00A1FF03.WUX"
printf '#00A1FF02.WUX\r\n' >"$scratch/out/0001000A.CLO"
printf '#00A1FF03.WUX\r\n' >"$scratch/out/0001000B.HLO"
report "$scratch/out" >/dev/null
if [ -e "$scratch/out/00A1FF02.WUX" ] && [ ! -e "$scratch/out/00A1FF03.WUX" ]; then
  ok "a file named only in a *.HLO is deleted"
else
  fail "a file named only in a *.HLO: left $(ls "$scratch/out")"
fi

# The check for names that are not upper case, as the README and the manual
# page show it, finds every such spelling, also on a line that holds .WUX.
pattern='\.(w[Uu][Xx]|[Ww]u[Xx]|[Ww][Uu]x)'
fresh
printf '#00a1ff02.wux\r\n#00A1FF03.Wux\r\n#00A1FF04.WUX #00A1FF05.wUX\r\n#00A1FF06.WUX\r\n' >"$scratch/out/0001000A.CLO"
found=$(grep -nE "$pattern" -- "$scratch/out/0001000A.CLO" | cut -d: -f1 | paste -sd' ')
page=$(sed 's/\\e/\\/g; s/\\(aq/'"'"'/g; s/\\-/-/g' run/wux.1)
if [ "$found" = "1 2 3" ] && grep -qF "grep -nE '$pattern'" README.md && grep -qF "grep -nE '$pattern'" <<<"$page"; then
  ok "the letter-case check of the README and the manual page finds .wux, .Wux and .wUX, not .WUX"
else
  fail "the letter-case check finds lines '$found', or the README or the manual page shows another"
fi

# The count of CRs, as the README and the manual page show it, reads the
# same in every POSIX shell (Debian's sh is dash, which has no $'\r'):
# a flow file with CR LF line ends counts its lines, one with LF line
# ends 0.
fresh
printf '#00A1FF02.WUX\r\n#00A1FF03.WUX\r\n' >"$scratch/out/0001000A.CLO"
printf '#00A1FF02.WUX\n#00A1FF03.WUX\n' >"$scratch/out/0001000B.CLO"
readme_count=$(grep -m 1 '^grep -c ' README.md)
page_count=$(grep -m 1 '^\.B grep \\-c ' run/wux.1 | sed 's/^\.B //; s/\\(dq/"/g; s/\\(aq/'"'"'/g; s/\\e/\\/g; s/\\-/-/g; s/\*\.CLO/*.[Cc][Ll][Oo]/')
for shell in sh bash; do
  for count in "$readme_count" "$page_count"; do
    got=$(cd "$scratch/out" && "$shell" -c "$count" | paste -sd' ')
    if [ "$got" = "0001000A.CLO:2 0001000B.CLO:0" ]; then ok "$shell counts the CRs with: $count"
    else fail "$shell counts the CRs with '$count': $got"; fi
  done
done

# Held files come back only in a run with *.WUX files, a flow file, and a
# flow line that mentions .WUX.
held_after() {  # ARGS: the files to make besides 00A1FF02.WU_; prints what is held after a run
  fresh
  : >"$scratch/out/00A1FF02.WU_"
  local f
  for f in "$@"; do
    case "$f" in
      *.CLO=*) printf '%s\r\n' "${f#*=}" >"$scratch/out/${f%%=*}" ;;
      *) : >"$scratch/out/$f" ;;
    esac
  done
  "$wux" "$scratch/out" >/dev/null
  (cd "$scratch/out" && ls -d -- *.WU_ 2>/dev/null) || true
}
while IFS='|' read -r label files expected; do
  # shellcheck disable=SC2086
  got=$(held_after $files)
  if [ "$got" = "$expected" ]; then ok "held file after a run with $label: '${got:-restored}'"
  else fail "held file after a run with $label: '$got', not '$expected'"; fi
done <<'EOF'
no *.WUX file|0001000A.CLO=#00A1FF09.WUX|00A1FF02.WU_
*.WUX files but no flow file|00A1FF03.WUX|00A1FF02.WU_
a flow file whose lines mention no .WUX|00A1FF03.WUX 0001000A.CLO=;nothing|00A1FF02.WU_
a flow line that mentions .WUX|00A1FF03.WUX 0001000A.CLO=#00A1FF09.WUX|
EOF

# An outbound below a folder the user may pass through but not list: not
# found; from inside it, `.` works.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  mkdir -p "$scratch/pass/out"
  : >"$scratch/pass/out/00A1FF02.WUX"
  cp "$wux" "$scratch/wux"
  chown -R 65534:65534 "$scratch/pass/out"
  chmod 755 "$scratch" "$scratch/wux"
  chmod 711 "$scratch/pass"
  below=$(as_nobody "$scratch/wux" "$scratch/pass/out" | tr -d '\r' | sed -n 4p)
  inside=$(cd "$scratch/pass/out" && as_nobody "$scratch/wux" . | tr -d '\r' | sed -n 4p)
  if [ "$below" = "Nothing to process" ] && [ "$inside" = 'Killing .\*.WUX' ]; then
    ok "below a folder of mode 711: Nothing to process; from inside, '.' works"
  else
    fail "below a folder of mode 711: '$below'; from inside with '.': '$inside'"
  fi
else
  echo "skip the mode 711 check: it needs root and setpriv to run as another user"
fi

# The report's path is the argument upper-cased with a backslash; from
# inside the outbound, `.` gives `.\`. The file of a report line is found
# by its name in any letter case, and a kept file keeps the case of its
# host name.
fresh
printf '#00A1FF02.WUX\r\n' >"$scratch/out/0001000A.CLO"
: >"$scratch/out/00a1ff02.wux"
: >"$scratch/out/00A1FF03.WUX"
got=$(cd "$scratch/out" && report .)
# shellcheck disable=SC2010 # the README's own command, as a user types it
found=$(ls "$scratch/out" | grep -ixF 00A1FF02.WUX)
if [ "$got" = '.\00A1FF02.WUX still in outbound' ] && [ "$found" = 00a1ff02.wux ]; then
  ok "a run from inside with '.' reports '.\\', and ls | grep -ixF finds the kept file in its own case"
else
  fail "a run from inside with '.': '$got'; ls | grep -ixF found '$found'"
fi

# The manual page's example report is what the program prints for the
# sample outbound, the folder's path aside; a run on a copy (cp -a) leaves
# the outbound itself as it was.
rm -rf "$scratch/sample" "$scratch/try"
cp -a examples/outbound "$scratch/sample"
cp -a "$scratch/sample" "$scratch/try"
upper=$(printf '%s' "$scratch/try" | LC_ALL=C tr '[:lower:]' '[:upper:]')
printed=$("$wux" "$scratch/try" | tr -d '\r' | sed "s|^$upper\\\\|/VAR/SPOOL/FTN/OUTBOUND\\\\|" | sort)
shown=$(sed -n '/^\$ wux \/var\/spool\/ftn\/outbound$/,/^\.EE$/p' run/wux.1 | sed '1d;$d; s/\\e/\\/g' | sort)
if [ -n "$shown" ] && [ "$printed" = "$shown" ] && diff -r examples/outbound "$scratch/sample" >/dev/null \
   && [ "$(names_in "$scratch/try" | paste -sd' ')" = "00010002.PKT 0001000A.CLO 00A1FF02.WUX 00A1FF03.WUX" ]; then
  ok "the manual page's example report is the program's; a run on a copy leaves the outbound alone"
else
  fail "the manual page shows '$shown', the program printed '$printed'"
fi

# A Killing run by a user who may not write the folder: the line, nothing
# deleted, exit status 0.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  mkdir -p "$scratch/rootown"
  : >"$scratch/rootown/00A1FF02.WUX"
  : >"$scratch/rootown/00A1FF03.WUX"
  cp "$wux" "$scratch/wux"
  chmod 755 "$scratch" "$scratch/rootown" "$scratch/wux"
  got=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$scratch/wux" "$scratch/rootown" | tr -d '\r' | sed -n 4p; echo "status ${PIPESTATUS[0]}")
  upper=$(printf '%s' "$scratch/rootown" | LC_ALL=C tr '[:lower:]' '[:upper:]')
  if [ "$got" = "Killing $upper\\*.WUX"$'\n'"status 0" ] && [ "$(names_in "$scratch/rootown" | wc -l)" = 2 ]; then
    ok "a Killing run that may not write the folder prints its line, deletes nothing, exits 0"
  else
    fail "a Killing run that may not write the folder: '$got', left $(ls "$scratch/rootown")"
  fi
else
  echo "skip the Killing check without write permission: it needs root and setpriv"
fi

# WUX.TXT: plain ASCII, lines of at most 79 bytes (it ships with CR LF).
if LC_ALL=C grep -qn '[^ -~]' docs/WUX.TXT; then
  fail "WUX.TXT holds bytes that are not printable ASCII: $(LC_ALL=C grep -n '[^ -~]' docs/WUX.TXT | head -3)"
elif awk 'length > 79 { print FILENAME ":" FNR; bad = 1 } END { exit bad }' docs/WUX.TXT; then
  ok "WUX.TXT is plain ASCII with lines of at most 79 bytes"
else
  fail "WUX.TXT has lines longer than 79 bytes"
fi

# One advice on redirection everywhere: between the program and the
# outbound, never behind the outbound, where the blank before `>` can
# become part of the path.
docs="README.md run/wux.1 docs/WUX.TXT docs/wux-windows.txt docs/recovery.md"
# shellcheck disable=SC2086
behind=$(grep -nE '(^|[ \\])(wux|WUX)(\.exe|\.EXE|\.COM|\.com)? +[^ >"]+ *>' $docs || true)
if [ -z "$behind" ]; then ok "every redirection shown stands between the program and the outbound"
else fail "a redirection shown behind the outbound:"; echo "$behind"; fi

exit $failed
