# SPDX-License-Identifier: MIT
# `make install`: bin/wux, stripped, the user's scripts wux-preview and
# wux-nightly beside it, their manual pages in share/man/man1, the systemd
# units in lib/systemd/system, and in share/doc/wux the README of an
# install, the recovery notes, the licence and examples/wux.cron, under
# PREFIX (default /usr/local), below DESTDIR when it is given, and nothing
# else; every text names the paths of that PREFIX. `make uninstall` removes
# exactly those; an install by root leaves nothing in the tree that keeps a
# user from installing for himself afterwards.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "$*"; exit 1; }
# The names in a folder, in byte order, on one line.
names_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | paste -sd' '; }

installed_files() { (cd "$1" && find . ! -type d | sort | paste -sd' '); }
# The files of an install, below the folder P.
files_of() {
  local p=$1
  echo "$p/bin/wux $p/bin/wux-nightly $p/bin/wux-preview $p/lib/systemd/system/wux@.service" \
       "$p/lib/systemd/system/wux@.timer $p/share/doc/wux/LICENSE $p/share/doc/wux/README.md" \
       "$p/share/doc/wux/examples/wux.cron $p/share/doc/wux/recovery.md" \
       "$p/share/man/man1/wux-nightly.1 $p/share/man/man1/wux-preview.1 $p/share/man/man1/wux.1"
}

# Where it goes: the default PREFIX, another PREFIX, no DESTDIR.
while read -r destdir prefix below; do
  want=$(files_of "$below")
  args=()
  [ "$destdir" = - ] || args+=("DESTDIR=$scratch/$destdir")
  [ "$prefix" = - ] || args+=("PREFIX=${prefix/@/$scratch}")
  make install "${args[@]}" >/dev/null
  look=$scratch/${destdir/-/home/.local}
  got=$(installed_files "$look")
  [ "$got" = "$want" ] || fail "make install ${args[*]}: $got"
done <<'CASES'
default -              ./usr/local
stage   /opt/wux       ./opt/wux
-       @/home/.local  .
CASES
program=$scratch/stage/opt/wux/bin/wux
[ "$(stat -c %a "$program")" = 755 ] || fail "the installed wux has mode $(stat -c %a "$program")"
[ "$(stat -c %a "$scratch/stage/opt/wux/share/man/man1/wux.1")" = 644 ] || fail "the manual page is not 0644"
# Each text as the tree has it, with the paths of this PREFIX: no
# /usr/bin or /usr/share/doc of the Debian package is left, and every path
# below PREFIX that the README of the install names is there.
while read -r installed source mode; do
  file=$scratch/stage/opt/wux/$installed
  [ "$(stat -c %a "$file")" = "$mode" ] || fail "the installed $installed has mode $(stat -c %a "$file")"
  tools/release/placed.sh /opt/wux LICENSE "$source" | cmp -s - "$file" || fail "the installed $installed is not $source for /opt/wux"
  ! grep -qE '/usr/(bin|share/doc)/wux' "$file" || fail "the installed $installed names the Debian package's paths: $(grep -E '/usr/(bin|share/doc)/wux' "$file")"
done <<'TEXTS'
share/man/man1/wux.1 run/wux.1 644
bin/wux-preview scripts/wux-preview 755
bin/wux-nightly scripts/wux-nightly 755
share/man/man1/wux-preview.1 scripts/wux-preview.1 644
share/man/man1/wux-nightly.1 scripts/wux-nightly.1 644
lib/systemd/system/wux@.service scripts/wux@.service 644
lib/systemd/system/wux@.timer scripts/wux@.timer 644
share/doc/wux/README.md tools/release/unix-readme.md 644
share/doc/wux/recovery.md docs/recovery.md 644
share/doc/wux/LICENSE LICENSE 644
share/doc/wux/examples/wux.cron examples/nightly/wux.cron 644
TEXTS
grep -q '^ExecStart=/opt/wux/bin/wux-nightly %f$' "$scratch/stage/opt/wux/lib/systemd/system/wux@.service" \
  || fail "the installed wux@.service runs no /opt/wux/bin/wux-nightly"
while IFS= read -r named; do
  [ -e "$scratch/stage$named" ] || fail "the installed README names $named, which the install does not have"
done < <(grep -oE "/opt/wux/[^ \`)]*[^ \`).,;:]" "$scratch/stage/opt/wux/share/doc/wux/README.md" | sort -u)

# Stripped: no symbol table, no .comment (the compiler's version).
sections=$(readelf -SW "$program")
! grep -qE ' \.(symtab|comment|debug_[a-z]+) ' <<<"$sections" || fail "the installed wux is not stripped: $(grep -oE ' \.(symtab|comment|debug_[a-z]+) ' <<<"$sections" | paste -sd' ')"
make install-strip DESTDIR="$scratch/stripped" PREFIX=/usr >/dev/null
cmp -s "$program" "$scratch/stripped/usr/bin/wux" || fail "make install-strip installs another program than make install"

# The installed program does the work: the sample outbound, cleaned.
cp -r examples/outbound "$scratch/out"
"$program" "$scratch/out" | tr -d '\r' >"$scratch/output"
upper=$(printf '%s' "$scratch/out" | LC_ALL=C tr '[:lower:]' '[:upper:]')
grep -qxF "$upper\\00A1FF02.WUX still in outbound" "$scratch/output"
grep -qxF "$upper\\00A1FF03.WUX still in outbound" "$scratch/output"
[ "$(names_in "$scratch/out")" = "00010002.PKT 0001000A.CLO 00A1FF02.WUX 00A1FF03.WUX" ] || fail "after the run: $(names_in "$scratch/out")"

# `make uninstall`: its files go, a file of someone else's beside them
# stays, and a second uninstall finds nothing to do and succeeds.
echo other >"$scratch/stage/opt/wux/bin/other-tool"
make uninstall DESTDIR="$scratch/stage" PREFIX=/opt/wux >/dev/null
got=$(installed_files "$scratch/stage")
[ "$got" = "./opt/wux/bin/other-tool" ] || fail "after make uninstall: $got"
make uninstall DESTDIR="$scratch/stage" PREFIX=/opt/wux >/dev/null || fail "a second make uninstall failed"
make uninstall PREFIX="$scratch/home/.local" >/dev/null
[ -z "$(installed_files "$scratch/home/.local")" ] || fail "make uninstall PREFIX=...: $(installed_files "$scratch/home/.local")"

# A user builds, root installs (`sudo make install`), then the user installs
# for himself: in a copy of this tree owned by an unprivileged user.
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: an install by root followed by one by a user is not tried"
else
  user=nobody
  chmod 0755 "$scratch"
  tree=$scratch/tree
  mkdir "$tree"
  git ls-files -co --exclude-standard -z | xargs -0 cp --parents -t "$tree"
  mkdir "$scratch/userhome"
  chown -R "$user:" "$tree" "$scratch/userhome"
  as_user() { (cd "$tree" && setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups \
                 env HOME="$scratch/userhome" "$@"); }
  as_user make >/dev/null 2>&1 || fail "the user's make failed"
  (cd "$tree" && make install DESTDIR="$scratch/root-install" >/dev/null) || fail "root's make install failed"
  owned=$(find "$tree" -user root | head -n 5)
  [ -z "$owned" ] || fail "root's make install left files of root's in the tree: $owned"
  as_user make install PREFIX="$scratch/userhome/.local" >/dev/null || fail "the user's make install after root's failed"
  [ "$(installed_files "$scratch/userhome/.local")" = "$(files_of .)" ] \
    || fail "the user's install: $(installed_files "$scratch/userhome/.local")"
  as_user make uninstall PREFIX="$scratch/userhome/.local" >/dev/null || fail "the user's make uninstall failed"
fi
echo "make install: bin/wux stripped, wux-preview, wux-nightly, their manual pages, the units, the examples and documents, naming the paths of PREFIX; DESTDIR honoured; make uninstall removes them"
