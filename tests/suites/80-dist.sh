# SPDX-License-Identifier: MIT
# `make dist`: every artefact of a release in dist/, each as a user receives
# it, and SHA256SUMS over exactly the files that ship (those of the README's
# table).
set -euo pipefail
make dist
# shellcheck source=/dev/null  # build/product.env is made by the build, not in the tree
. build/product.env
version=$WUX_VERSION
arch=$(dpkg --print-architecture)
floor=$(tools/glibc-floor.sh dist/wux)
fail() { echo "$*"; exit 1; }
# SOURCE_DATE_EPOCH as make takes it: the commit's time.
epoch=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

win_zip=wux-$version-windows.zip
dos_zip=WUX${version//./}.ZIP
tarball=wux-$version-linux-x86_64-glibc$floor.tar.gz
shipped="wux wux.exe wux32.exe WUX.COM wux_${version}_$arch.deb $tarball $win_zip $dos_zip"

# What ships: the checksums name exactly these files, the README's table
# names the same and SHA256SUMS, and the checksums hold.
for f in $shipped SHA256SUMS; do
  [ -s "dist/$f" ] || fail "make dist made no dist/$f"
done
sorted() { tr ' ' '\n' | grep -v '^$' | LC_ALL=C sort | paste -sd' '; }
[ "$(awk '{print $2}' dist/SHA256SUMS | sorted)" = "$(sorted <<<"$shipped")" ] \
  || fail "SHA256SUMS lists: $(awk '{print $2}' dist/SHA256SUMS | paste -sd' ')"
(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match dist/"
# shellcheck disable=SC2016  # the backticks are the README's own, matched as they stand
table=$(sed -n '/^| file | what it is |$/,/^$/p' README.md | sed -nE 's/^\| `([^`]+)` \|.*/\1/p' | sorted)
[ "$table" = "$(sorted <<<"$shipped SHA256SUMS")" ] || fail "the README's table of artefacts lists: $table"
grep -qF "| \`wux\` | the Unix program: x86-64 GNU/Linux, glibc $floor or later |" README.md \
  || fail "the README's table does not say dist/wux needs glibc $floor"
for old in wux-windows.zip WUXDOS.ZIP; do [ ! -e "dist/$old" ] || fail "dist/$old, an unversioned archive, is still there"; done

# The programs: the Unix one runs and is the one the packages hold; the
# others are what their platforms load.
dist/wux | tr -d '\r' | grep -qxF "$WUX_BANNER" || fail "dist/wux shows no v$version banner"
dpkg-deb --fsys-tarfile "dist/wux_${version}_$arch.deb" | tar -xOf - ./usr/bin/wux | cmp -s - dist/wux \
  || fail "dist/wux is not the program of the Debian package"
tar -xzOf "dist/$tarball" "${tarball%.tar.gz}/bin/wux" | cmp -s - dist/wux || fail "dist/wux is not the program of $tarball"
[ "$(stat -c %s dist/WUX.COM)" -le 65280 ] || fail "dist/WUX.COM is too large for a .COM program"
while read -r exe format; do
  [ "$(objdump -f "dist/$exe" | sed -n 's/.*file format //p')" = "$format" ] || fail "dist/$exe is no $format program"
  tools/pe-version.py "dist/$exe" >"$scratch/$exe.version" || fail "dist/$exe has no version resource"
  for want in "Fixed: ${version%%.*}.$((10#${version#*.})).0.0" "FileVersion: $version" "ProductVersion: $version" \
              "ProductName: wuxsweep" "OriginalFilename: $exe"; do
    grep -qxF "$want" "$scratch/$exe.version" || fail "dist/$exe: no '$want' in its version resource: $(cat "$scratch/$exe.version")"
  done
  grep -qE '^LegalCopyright: Copyright \(c\) 2026 the wuxsweep developers.*MIT licence' "$scratch/$exe.version" \
    || fail "dist/$exe: its LegalCopyright names no MIT licence: $(grep LegalCopyright "$scratch/$exe.version")"
  # The PE header's time stamp is the commit's time, as every stamp of a release.
  stamp=$(TZ=UTC objdump -p "dist/$exe" | sed -n 's/^Time\/Date[[:space:]]*//p')
  [ "$stamp" = "$(TZ=UTC LC_ALL=C date -d "@$epoch" '+%a %b %e %H:%M:%S %Y')" ] \
    || fail "dist/$exe: its PE header is stamped '$stamp', not SOURCE_DATE_EPOCH ($epoch)"
done <<'PROGRAMS'
wux.exe pei-x86-64
wux32.exe pei-i386
PROGRAMS

# The zips: the entries each must hold, how they are stored, and their
# text files in CR LF. The DOS one is for the oldest unzip programs: 8.3
# names, made on MS-DOS, stored (method 0, version needed 1.0).
python3 - "dist/$win_zip" "dist/$dos_zip" <<'PY' || fail "the zips are not as they must be"
import re, sys, zipfile
win, dos = sys.argv[1], sys.argv[2]
want = {win: ["LICENSE.TXT", "README.TXT", "wux-nightly.bat", "wux-preview.bat", "wux-windows.txt", "wux.exe",
              "wux32.exe"],
        dos: ["FILE_ID.DIZ", "LICENSE.TXT", "WUX.COM", "WUX.TXT", "WUXNIGHT.BAT"]}
short = re.compile(r"^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$")
problems = []
for path, names in want.items():
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        if [i.filename for i in infos] != names:
            problems.append(f"{path} holds {[i.filename for i in infos]}, not {names} in that order")
        if z.testzip() is not None:
            problems.append(f"{path}: {z.testzip()} is damaged")
        for i in infos:
            if i.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
                problems.append(f"{path}: {i.filename} is compressed by method {i.compress_type}")
            if i.extra:
                problems.append(f"{path}: {i.filename} carries extra fields")
            if path == dos:
                if not short.match(i.filename):
                    problems.append(f"{path}: {i.filename} is no 8.3 name")
                if i.compress_type != zipfile.ZIP_STORED or i.extract_version != 10 or i.create_system != 0:
                    problems.append(f"{path}: {i.filename}: method {i.compress_type}, version needed "
                                    f"{i.extract_version}, made on system {i.create_system}")
if not short.match(dos.rsplit("/", 1)[-1]):
    problems.append(f"{dos} is no 8.3 name")
print("\n".join(problems))
sys.exit(1 if problems else 0)
PY
unzip -tq "dist/$dos_zip" >/dev/null || fail "unzip -t finds fault with $dos_zip"
unzip -q "dist/$win_zip" -d "$scratch/win"
unzip -q "dist/$dos_zip" -d "$scratch/dos"
tools/check-crlf.sh "$scratch/win/"{README.TXT,LICENSE.TXT,wux-windows.txt,wux-preview.bat,wux-nightly.bat} \
  "$scratch/dos/"{WUX.TXT,FILE_ID.DIZ,LICENSE.TXT,WUXNIGHT.BAT}
tr -d '\r' <"$scratch/dos/WUXNIGHT.BAT" | cmp -s - scripts/WUXNIGHT.BAT || fail "WUXNIGHT.BAT in $dos_zip is not scripts/WUXNIGHT.BAT"
for script in wux-preview.bat wux-nightly.bat; do
  tr -d '\r' <"$scratch/win/$script" | cmp -s - "scripts/$script" || fail "$script in $win_zip is not scripts/$script"
done
for licence in "$scratch/win/LICENSE.TXT" "$scratch/dos/LICENSE.TXT"; do
  tr -d '\r' <"$licence" | cmp -s - LICENSE || fail "$licence is not LICENSE"
done
cmp "$scratch/win/wux.exe" dist/wux.exe
cmp "$scratch/win/wux32.exe" dist/wux32.exe
cmp "$scratch/dos/WUX.COM" dist/WUX.COM
grep -qE '^ +wux\.exe +for 64-bit Windows' "$scratch/win/README.TXT" || fail "README.TXT does not say wux.exe is for 64-bit Windows"
grep -qE '^ +wux32\.exe +for 32-bit Windows' "$scratch/win/README.TXT" || fail "README.TXT does not say wux32.exe is for 32-bit Windows"
grep -q "^Wuxsweep $version for Windows" "$scratch/win/README.TXT" || fail "README.TXT is not for $version"

# FILE_ID.DIZ: the usual description for BBS file lists, at most 10 lines of
# at most 45 characters, naming the archive and the version.
diz=$(tr -d '\r' <"$scratch/dos/FILE_ID.DIZ")
[ "$(wc -l <<<"$diz")" -le 10 ] || fail "FILE_ID.DIZ has $(wc -l <<<"$diz") lines"
awk 'length($0) > 45 {print; bad=1} END {exit bad}' <<<"$diz" || fail "FILE_ID.DIZ has lines longer than 45 characters"
grep -q "^$dos_zip .*v$version" <<<"$diz" || fail "FILE_ID.DIZ does not begin with $dos_zip and v$version: $(head -n 1 <<<"$diz")"

# A build beside a reader of dist/ (a check, an install): while make
# packages and make dist run again, every artefact is always there and
# whole, and what the build removes is only the artefacts of other names.
touch dist/wux_0.9_amd64.deb dist/wux-0.9-linux-x86_64-glibc2.31.tar.gz dist/wux-0.9-windows.zip dist/WUX09.ZIP
(make packages && make dist) >"$scratch/again.log" 2>&1 &
builder=$!
looks=0
while kill -0 "$builder" 2>/dev/null; do
  dpkg-deb -f "dist/wux_${version}_$arch.deb" Package >/dev/null 2>&1 || fail "dist/wux_${version}_$arch.deb was missing or half written beside a build"
  gzip -t "dist/$tarball" 2>/dev/null || fail "dist/$tarball was missing or half written beside a build"
  unzip -tqq "dist/$win_zip" >/dev/null 2>&1 || fail "dist/$win_zip was missing or half written beside a build"
  [ -s dist/SHA256SUMS ] || fail "dist/SHA256SUMS was missing beside a build"
  looks=$((looks + 1))
done
wait "$builder" || { cat "$scratch/again.log"; fail "make dist failed when run again"; }
for old in wux_0.9_amd64.deb wux-0.9-linux-x86_64-glibc2.31.tar.gz wux-0.9-windows.zip WUX09.ZIP; do
  [ ! -e "dist/$old" ] || fail "dist/$old, an earlier version's artefact, is still there"
done
(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match dist/ after a second build"
[ -z "$(find dist -maxdepth 1 -name '.*' ! -name .)" ] || fail "a build left partial files: $(find dist -maxdepth 1 -name '.*' ! -name .)"
echo "make dist: every artefact built and checked, and whole for $looks looks beside a second build"
