# SPDX-License-Identifier: MIT
# The Unix packages. The Debian package passes lintian, says what it is,
# holds the program hardened and stripped, the user's scripts beside it, the
# manual pages, its copyright, changelog and documents (compressed) and the
# nightly job's examples, is installed with dpkg, cleans a sample outbound
# (by wux and by wux-nightly) and is removed again; the binary archive names
# its glibc, holds files only and unpacks into /usr/local without touching
# the folders there, and its wux and scripts do the same work. The manual
# pages of both and the changelog are dated SOURCE_DATE_EPOCH.
set -euo pipefail
make packages >/dev/null
# shellcheck source=/dev/null  # build/product.env is made by the build, not in the tree
. build/product.env
# The names in a folder, in byte order, on one line.
names_in() { find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort | paste -sd' '; }
version=$WUX_VERSION
arch=$(dpkg --print-architecture)
deb=dist/wux_${version}_${arch}.deb
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "$*"; exit 1; }

# Every date a package holds is SOURCE_DATE_EPOCH, as make takes it: the
# commit's time, in UTC.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)}
day=$(date -u -d "@$epoch" +%Y-%m-%d)
# A shipped manual page: the tree's page, its .TH line dated that day.
check_dated_page() {  # check_dated_page SHIPPED-TEXT SOURCE
  local shipped=$1 source=$2 title
  [ "$(grep -v '^\.TH ' <<<"$shipped")" = "$(grep -v '^\.TH ' "$source")" ] \
    || fail "the shipped $source differs from the tree's beyond its .TH line"
  title=$(grep '^\.TH ' <<<"$shipped")
  [ "$(awk '{print $4}' <<<"$title")" = "$day" ] || fail "the shipped $source is dated $title, not $day"
  [ "$(awk '{$4 = ""; print}' <<<"$title")" = "$(grep '^\.TH ' "$source" | awk '{$4 = ""; print}')" ] \
    || fail "the shipped $source has the title $title"
}

# A sample outbound: 00A1FF02 and 00A1FF03 named by the flow file, the
# others not; returns nothing, checks the run of the given program.
check_sample_run() {
  local program=$1 out="$scratch/out.$RANDOM"
  cp -r examples/outbound "$out"
  "$program" "$out" >"$out.output"
  local upper
  upper=$(printf '%s' "$out" | LC_ALL=C tr '[:lower:]' '[:upper:]')
  [ "$(sed -n 2p "$out.output")" = "$WUX_BANNER"$'\r' ] \
    || fail "$program: banner: $(sed -n 2p "$out.output")"
  [ "$(tail -n +4 "$out.output" | sort | paste -sd'|')" = \
    "$upper\\00A1FF02.WUX still in outbound"$'\r'"|$upper\\00A1FF03.WUX still in outbound"$'\r' ] \
    || fail "$program: report: $(tail -n +4 "$out.output")"
  [ "$(names_in "$out")" = "00010002.PKT 0001000A.CLO 00A1FF02.WUX 00A1FF03.WUX" ] \
    || fail "$program: left in the outbound: $(names_in "$out")"
  cmp -s examples/outbound/00A1FF02.WUX "$out/00A1FF02.WUX" || fail "$program changed a kept file"
}

# The scripts installed beside the program in BIN find it there: a preview
# of the sample outbound leaves it as it was, and the nightly wrapper
# cleans it and passes.
check_scripts() {
  local bin=$1 out="$scratch/out.$RANDOM"
  cp -r examples/outbound "$out"
  "$bin/wux-preview" "$out" >"$out.preview" || fail "$bin/wux-preview failed: $(cat "$out.preview")"
  grep -qx '  00A1FF04.WUX' "$out.preview" || fail "$bin/wux-preview shows no delete: $(cat "$out.preview")"
  [ "$(names_in "$out" | wc -w)" = 6 ] || fail "$bin/wux-preview changed the outbound: $(names_in "$out")"
  "$bin/wux-nightly" "$out" >/dev/null || fail "$bin/wux-nightly failed on the sample outbound"
  [ "$(names_in "$out")" = "00010002.PKT 0001000A.CLO 00A1FF02.WUX 00A1FF03.WUX" ] \
    || fail "$bin/wux-nightly left: $(names_in "$out")"
}

# The program as shipped: stripped of symbols and .comment, built with all
# of the distribution's hardening (PIE, full RELRO, stack protector,
# fortified calls where a size is known).
check_shipped_program() {
  local program=$1 sections header segments dynamic symbols
  sections=$(readelf -SW "$program"); header=$(readelf -hW "$program")
  segments=$(readelf -lW "$program"); dynamic=$(readelf -dW "$program")
  symbols=$(objdump -T "$program")
  grep -qE ' \.(symtab|comment|debug_[a-z]+) ' <<<"$sections" && fail "$program is not stripped"
  grep -qE 'Type: +DYN' <<<"$header" || fail "$program is no position-independent executable"
  grep -q GNU_RELRO <<<"$segments" || fail "$program has no RELRO segment"
  grep -qE '\(FLAGS(_1)?\).*\bNOW\b' <<<"$dynamic" || fail "$program is not linked with -z now"
  grep -q __stack_chk_fail <<<"$symbols" || fail "$program has no stack protector"
  grep -q '_chk$' <<<"$symbols" || fail "$program calls no fortified function"
}

# --- The Debian package: lintian finds nothing, every tag fails, and
# nothing is overridden.
[ -f "$deb" ] || fail "no $deb"
lintian_out=$(lintian --pedantic -I "$deb" 2>&1 | grep -v 'running with root privileges' || true)
[ -z "$lintian_out" ] || fail "lintian --pedantic -I: $lintian_out"
overridden=$(lintian --pedantic -I --show-overrides "$deb" 2>&1 | grep '^O:' || true)
[ -z "$overridden" ] || fail "lintian overrides: $overridden"

[ "$(dpkg-deb -f "$deb" Package)" = wux ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture: $(dpkg-deb -f "$deb" Architecture)"
dpkg-deb -x "$deb" "$scratch/deb"
floor=$(tools/glibc-floor.sh "$scratch/deb/usr/bin/wux")
dpkg-deb -f "$deb" Depends | grep -qF "libc6 (>= $floor)" || fail "Depends names no libc6 (>= $floor): $(dpkg-deb -f "$deb" Depends)"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $1 ":" $2 ":" $6}' | sort | paste -sd' ')
want="-rw-r--r--:root/root:./usr/lib/systemd/system/wux@.service -rw-r--r--:root/root:./usr/lib/systemd/system/wux@.timer"
want+=" -rw-r--r--:root/root:./usr/share/doc/wux/README.md -rw-r--r--:root/root:./usr/share/doc/wux/changelog.gz"
want+=" -rw-r--r--:root/root:./usr/share/doc/wux/copyright"
want+=" -rw-r--r--:root/root:./usr/share/doc/wux/examples/wux.cron -rw-r--r--:root/root:./usr/share/doc/wux/recovery.md.gz"
want+=" -rw-r--r--:root/root:./usr/share/man/man1/wux-nightly.1.gz"
want+=" -rw-r--r--:root/root:./usr/share/man/man1/wux-preview.1.gz -rw-r--r--:root/root:./usr/share/man/man1/wux.1.gz"
want+=" -rwxr-xr-x:root/root:./usr/bin/wux -rwxr-xr-x:root/root:./usr/bin/wux-nightly -rwxr-xr-x:root/root:./usr/bin/wux-preview"
[ "$files" = "$want" ] || fail "package files: $files"
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {bad=1} END {exit bad}' || fail "a folder in the package is not 0755"
# Each file as the sources have it; what the package compresses, with
# gzip -9n (no name, no time in its header).
while read -r packaged source; do
  file=$scratch/deb/$packaged
  case "$packaged" in
    *.gz)
      [ "$(head -c 8 "$file" | od -An -tx1 | tr -d ' ')" = 1f8b080000000000 ] || fail "$packaged carries a name or a time"
      case "$packaged" in
        usr/share/man/*) check_dated_page "$(zcat "$file")" "$source" ;;
        *) zcat "$file" | cmp -s - "$source" || fail "$packaged is not $source" ;;
      esac ;;
    *) cmp -s "$file" "$source" || fail "$packaged is not $source" ;;
  esac
done <<'SOURCES'
usr/share/man/man1/wux.1.gz run/wux.1
usr/share/man/man1/wux-preview.1.gz scripts/wux-preview.1
usr/share/man/man1/wux-nightly.1.gz scripts/wux-nightly.1
usr/bin/wux-preview scripts/wux-preview
usr/bin/wux-nightly scripts/wux-nightly
usr/share/doc/wux/recovery.md.gz docs/recovery.md
usr/share/doc/wux/examples/wux.cron examples/nightly/wux.cron
usr/lib/systemd/system/wux@.service scripts/wux@.service
usr/lib/systemd/system/wux@.timer scripts/wux@.timer
SOURCES
tools/release/placed.sh /usr copyright tools/release/unix-readme.md .gz | cmp -s - "$scratch/deb/usr/share/doc/wux/README.md" \
  || fail "usr/share/doc/wux/README.md is not tools/release/unix-readme.md for /usr"
# The README names only what the package has.
while IFS= read -r named; do
  [ -e "$scratch/deb$named" ] || fail "the package's README names $named, which the package does not have"
done < <(grep -oE "/usr/[^ \`)]*[^ \`).,;:]" "$scratch/deb/usr/share/doc/wux/README.md" | sort -u)
# Debian's policy: every document above 4 KiB in /usr/share/doc is
# compressed, the copyright file never.
big=$(find "$scratch/deb/usr/share/doc/wux" -type f ! -name '*.gz' ! -name copyright -size +4k)
[ -z "$big" ] || fail "uncompressed documents above 4 KiB: $big"
check_shipped_program "$scratch/deb/usr/bin/wux"

# The copyright file: DEP-5, MIT, its licence text word for word LICENSE's.
copyright=$scratch/deb/usr/share/doc/wux/copyright
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  || fail "the copyright file is not machine-readable: $(head -n 1 "$copyright")"
grep -qx 'License: MIT' "$copyright" || fail "the copyright file names no MIT licence"
grep -qx 'Copyright: 2026 the wuxsweep developers' "$copyright" || fail "the copyright file names another holder"
words() { tr -s ' \n.' '\n' | grep -v '^$'; }
# The stand-alone License paragraph: the second "License: MIT" line on.
awk '/^License: MIT$/ {n++} n == 2' "$copyright" | tail -n +2 | sed 's/^ //' | words >"$scratch/deb-licence"
sed -n '/^Permission is hereby granted/,$p' LICENSE | words >"$scratch/licence"
cmp -s "$scratch/deb-licence" "$scratch/licence" || fail "the copyright file's licence text is not LICENSE's"

# The changelog: Debian's format for a native package, for this version,
# compressed with gzip -9n (no name, no time in the header).
changelog=$scratch/deb/usr/share/doc/wux/changelog.gz
[ "$(head -c 8 "$changelog" | od -An -tx1 | tr -d ' ')" = 1f8b080000000000 ] || fail "changelog.gz carries a name or a time"
zcat "$changelog" >"$scratch/changelog"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Version)" = "$version" ] || fail "the changelog is not for $version"
[ "$(dpkg-parsechangelog -l "$scratch/changelog" -S Timestamp)" = "$epoch" ] \
  || fail "the changelog is dated $(dpkg-parsechangelog -l "$scratch/changelog" -S Date), not SOURCE_DATE_EPOCH ($epoch)"
grep -qx " -- .*  $(LC_ALL=C date -u -R -d "@$epoch")" "$scratch/changelog" \
  || fail "the changelog's trailer is not SOURCE_DATE_EPOCH in UTC: $(grep '^ -- ' "$scratch/changelog" | head -n 1)"

# --- Installed for real with dpkg: needs root, and a system without wux.
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the package is checked but not installed"
else
  if dpkg-query -W -f='${Status}' wux 2>/dev/null | grep -q 'install ok installed'; then
    # Left by an earlier run of this suite that was killed; elsewhere it is
    # someone's installation, which this suite must not remove.
    [ "${CI:-}" = true ] || fail "a wux package is installed already; remove it (dpkg -r wux) to run this suite"
    dpkg -r wux >/dev/null
  fi
  trap 'dpkg -r wux >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
  dpkg -i "$deb" >/dev/null
  dpkg-query -W -f='${Status} ${Version}' wux | grep -qx "install ok installed $version" || fail "dpkg does not show wux $version installed"
  dpkg --verify wux || fail "dpkg --verify wux found changed files"
  [ "$(command -v wux)" = /usr/bin/wux ] || fail "wux on PATH is $(command -v wux || echo nothing)"
  check_sample_run wux
  check_scripts /usr/bin
  dpkg -r wux >/dev/null
  dpkg-query -W -f='${Status}' wux 2>/dev/null | grep -q 'install ok installed' && fail "wux is still installed after dpkg -r"
  for left in /usr/bin/wux /usr/bin/wux-nightly /usr/share/man/man1/wux.1.gz /usr/share/doc/wux; do
    [ ! -e "$left" ] || fail "dpkg -r left files behind: $left"
  done
  trap 'rm -rf "$scratch"' EXIT
fi

# --- The binary archive: named for x86-64 GNU/Linux and its oldest glibc,
# one top folder of files only.
tarball=dist/wux-$version-linux-x86_64-glibc$floor.tar.gz
[ "$(ls dist/wux-"$version"-linux-*.tar.gz)" = "$tarball" ] || fail "binary archives: $(ls dist/wux-"$version"-linux-*.tar.gz)"
top=$(basename "$tarball" .tar.gz)
entries=$(tar -tvzf "$tarball" | awk '{print $1 ":" $2 ":" $6}' | sort | paste -sd' ')
want="-rw-r--r--:0/0:$top/lib/systemd/system/wux@.service -rw-r--r--:0/0:$top/lib/systemd/system/wux@.timer"
want+=" -rw-r--r--:0/0:$top/share/doc/wux/LICENSE -rw-r--r--:0/0:$top/share/doc/wux/README.md"
want+=" -rw-r--r--:0/0:$top/share/doc/wux/examples/wux.cron"
want+=" -rw-r--r--:0/0:$top/share/doc/wux/recovery.md -rw-r--r--:0/0:$top/share/man/man1/wux-nightly.1"
want+=" -rw-r--r--:0/0:$top/share/man/man1/wux-preview.1 -rw-r--r--:0/0:$top/share/man/man1/wux.1"
want+=" -rwxr-xr-x:0/0:$top/bin/wux -rwxr-xr-x:0/0:$top/bin/wux-nightly -rwxr-xr-x:0/0:$top/bin/wux-preview"
[ "$entries" = "$want" ] || fail "archive entries: $entries"
tar -xzOf "$tarball" "$top/bin/wux" >"$scratch/archive-wux"
[ "$(tools/glibc-floor.sh "$scratch/archive-wux")" = "$floor" ] || fail "the archive's wux needs another glibc than $floor"
grep -qF "$(basename "$tarball")" README.md || fail "README.md does not name $(basename "$tarball")"

# Unpacked as the README says, by root, into a /usr/local whose folders are
# not the usual 0755 root: they keep their modes and owners.
stage=$scratch/stage
mkdir -p "$stage/usr/local/bin" "$stage/usr/local/share/man"
chmod 0775 "$stage/usr/local/bin"
chmod 2750 "$stage/usr/local/share/man"
chown 1234:1234 "$stage/usr/local/bin"
before=$(stat -c '%n %a %u:%g' "$stage/usr/local" "$stage/usr/local/bin" "$stage/usr/local/share" "$stage/usr/local/share/man")
tar -xzf "$tarball" -C "$stage/usr/local" --strip-components=1
after=$(stat -c '%n %a %u:%g' "$stage/usr/local" "$stage/usr/local/bin" "$stage/usr/local/share" "$stage/usr/local/share/man")
[ "$before" = "$after" ] || fail "unpacking the archive changed folders: $before -> $after"
# Each text the tree's, naming the paths below /usr/local; the pages dated.
for page in run/wux.1 scripts/wux-preview.1 scripts/wux-nightly.1; do
  tools/release/placed.sh /usr/local LICENSE "$page" >"$scratch/page.1"
  check_dated_page "$(cat "$stage/usr/local/share/man/man1/$(basename "$page")")" "$scratch/page.1"
done
while read -r unpacked source; do
  tools/release/placed.sh /usr/local LICENSE "$source" | cmp -s - "$stage/usr/local/$unpacked" \
    || fail "the archive's $unpacked is not $source for /usr/local"
done <<'TEXTS'
share/doc/wux/LICENSE LICENSE
share/doc/wux/README.md tools/release/unix-readme.md
share/doc/wux/recovery.md docs/recovery.md
share/doc/wux/examples/wux.cron examples/nightly/wux.cron
lib/systemd/system/wux@.service scripts/wux@.service
lib/systemd/system/wux@.timer scripts/wux@.timer
bin/wux-nightly scripts/wux-nightly
bin/wux-preview scripts/wux-preview
TEXTS
named=$(grep -rhoIE '/usr/(bin|share/doc)/wux[^ `)]*' "$stage/usr/local" || true)
[ -z "$named" ] || fail "the archive names the Debian package's paths: $named"
while IFS= read -r named; do
  [ -e "$stage$named" ] || fail "the archive's README names $named, which the archive does not have"
done < <(grep -oE "/usr/local/[^ \`)]*[^ \`).,;:]" "$stage/usr/local/share/doc/wux/README.md" | sort -u)
check_shipped_program "$stage/usr/local/bin/wux"
check_sample_run "$stage/usr/local/bin/wux"
check_scripts "$stage/usr/local/bin"
echo "packages: $deb passes lintian, installs, runs and removes; $tarball unpacks without touching folders and runs"
