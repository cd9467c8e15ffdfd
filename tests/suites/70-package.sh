# The Unix packages. The Debian package is installed with dpkg, the
# installed wux cleans a sample outbound, and the package is removed again;
# the binary archive is unpacked and its wux does the same.
set -euo pipefail
make packages >/dev/null
version=$(sed -nE 's/^project.wuxsweep VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=dist/wux_${version}_${arch}.deb
tarball=$(ls dist/wux-"$version"-linux-*.tar.gz)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "$*"; exit 1; }

# A sample outbound: 00A1FF02 and 00A1FF03 named by the flow file, the
# others not; returns nothing, checks the run of the given program.
check_sample_run() {
  local program=$1 out="$scratch/out.$RANDOM"
  cp -r examples/outbound "$out"
  "$program" "$out" >"$out.output"
  local upper
  upper=$(printf '%s' "$out" | tr a-z A-Z)
  [ "$(sed -n 2p "$out.output")" = $'Wuxsweep v'"$version"$' * Kills old *.WUX files in outbound\r' ] \
    || fail "$program: banner: $(sed -n 2p "$out.output")"
  [ "$(tail -n +4 "$out.output" | sort | paste -sd'|')" = \
    "$upper\\00A1FF02.WUX still in outbound"$'\r'"|$upper\\00A1FF03.WUX still in outbound"$'\r' ] \
    || fail "$program: report: $(tail -n +4 "$out.output")"
  [ "$(ls "$out" | paste -sd' ')" = "00010002.PKT 0001000A.CLO 00A1FF02.WUX 00A1FF03.WUX" ] \
    || fail "$program: left in the outbound: $(ls "$out")"
  cmp -s examples/outbound/00A1FF02.WUX "$out/00A1FF02.WUX" || fail "$program changed a kept file"
}

# --- The Debian package: what it says and what it holds.
[ -f "$deb" ] || fail "no $deb"
[ "$(dpkg-deb -f "$deb" Package)" = wux ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version: $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture: $(dpkg-deb -f "$deb" Architecture)"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "no dependency on libc6: $(dpkg-deb -f "$deb" Depends)"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $2 ":" $6}' | sort | paste -sd' ')
[ "$files" = "root/root:./usr/bin/wux root/root:./usr/share/man/man1/wux.1.gz" ] || fail "package files: $files"
dpkg-deb -x "$deb" "$scratch/deb"
zcat "$scratch/deb/usr/share/man/man1/wux.1.gz" | cmp - run/wux.1 || fail "the packaged manual page is not run/wux.1"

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
  dpkg -r wux >/dev/null
  dpkg-query -W -f='${Status}' wux 2>/dev/null | grep -q 'install ok installed' && fail "wux is still installed after dpkg -r"
  [ ! -e /usr/bin/wux ] && [ ! -e /usr/share/man/man1/wux.1.gz ] || fail "dpkg -r left files behind"
  trap 'rm -rf "$scratch"' EXIT
fi

# --- The binary archive: one top folder with bin/wux and its manual page.
mkdir "$scratch/tar"
tar -xzf "$tarball" -C "$scratch/tar"
top=$(basename "$tarball" .tar.gz)
files=$(cd "$scratch/tar" && find . ! -type d | sort | paste -sd' ')
[ "$files" = "./$top/bin/wux ./$top/share/man/man1/wux.1" ] || fail "archive files: $files"
tar -tvzf "$tarball" | awk '{print $2}' | sort -u | grep -vqx 'root/root' && fail "archive entries not owned by root"
cmp "$scratch/tar/$top/share/man/man1/wux.1" run/wux.1
check_sample_run "$scratch/tar/$top/bin/wux"
echo "packages: $deb installs, runs and removes; $tarball unpacks and runs"
