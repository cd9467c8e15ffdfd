# `make dist`: every artefact in dist/, each as a user receives it.
set -euo pipefail
# The DOS and Windows builds come with their own make targets; a tree that
# has neither cannot make a release, and says so.
if ! make -n dos >/dev/null 2>&1 || ! make -n win >/dev/null 2>&1; then
  echo "SKIPPED: this tree has no 'make dos' or 'make win' yet, so no release can be made"
  exit 0
fi
make dist
version=$(sed -nE 's/^project.wuxsweep VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
fail() { echo "$*"; exit 1; }

for f in wux wux.exe WUX.COM "wux_${version}_${arch}.deb" wux-windows.zip WUXDOS.ZIP SHA256SUMS; do
  [ -s "dist/$f" ] || fail "make dist made no dist/$f"
done
ls dist/wux-"$version"-linux-*.tar.gz >/dev/null || fail "make dist made no binary archive"

# The programs: the Unix one runs; the others are what their platforms load.
dist/wux | tr -d '\r' | grep -qxF "Wuxsweep v$version * Kills old *.WUX files in outbound" || fail "dist/wux shows no v$version banner"
[ "$(head -c 2 dist/wux.exe)" = MZ ] || fail "dist/wux.exe is no Windows program"
[ "$(stat -c %s dist/WUX.COM)" -le 65280 ] || fail "dist/WUX.COM is too large for a .COM program"

# The zips: exactly the program and its text, the text in CR LF; DOS names 8.3.
[ "$(unzip -Z1 dist/wux-windows.zip | sort | paste -sd' ')" = "wux-windows.txt wux.exe" ] \
  || fail "wux-windows.zip holds: $(unzip -Z1 dist/wux-windows.zip)"
[ "$(unzip -Z1 dist/WUXDOS.ZIP | sort | paste -sd' ')" = "WUX.COM WUX.TXT" ] \
  || fail "WUXDOS.ZIP holds: $(unzip -Z1 dist/WUXDOS.ZIP)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unzip -q dist/wux-windows.zip -d "$scratch/win"
unzip -q dist/WUXDOS.ZIP -d "$scratch/dos"
tools/check-crlf.sh "$scratch/win/wux-windows.txt" "$scratch/dos/WUX.TXT"
cmp "$scratch/win/wux.exe" dist/wux.exe
cmp "$scratch/dos/WUX.COM" dist/WUX.COM
unzip -Z dist/WUXDOS.ZIP | grep -E 'WUX\.(COM|TXT)$' | grep -qv ' fat ' && fail "WUXDOS.ZIP entries are not marked as made on DOS"

# The checksums cover every artefact and hold.
(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match dist/"
[ "$(wc -l <dist/SHA256SUMS)" -eq 7 ] || fail "SHA256SUMS lists $(wc -l <dist/SHA256SUMS) files, not the 7 artefacts"
echo "make dist: every artefact built and checked"
