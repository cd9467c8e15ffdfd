# `make install`: bin/wux and share/man/man1/wux.1 under PREFIX (default
# /usr/local), below DESTDIR when it is given, and nothing else.
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

installed_files() { (cd "$1" && find . ! -type d | sort | paste -sd' '); }

make install DESTDIR="$scratch/default" >/dev/null
got=$(installed_files "$scratch/default")
[ "$got" = "./usr/local/bin/wux ./usr/local/share/man/man1/wux.1" ] || { echo "default install: $got"; exit 1; }

make install DESTDIR="$scratch/stage" PREFIX=/opt/wux >/dev/null
got=$(installed_files "$scratch/stage")
[ "$got" = "./opt/wux/bin/wux ./opt/wux/share/man/man1/wux.1" ] || { echo "PREFIX=/opt/wux: $got"; exit 1; }
[ -x "$scratch/stage/opt/wux/bin/wux" ] || { echo "the installed wux is not executable"; exit 1; }
cmp run/wux.1 "$scratch/stage/opt/wux/share/man/man1/wux.1"

# No DESTDIR: straight into PREFIX.
make install PREFIX="$scratch/home/.local" >/dev/null
got=$(installed_files "$scratch/home/.local")
[ "$got" = "./bin/wux ./share/man/man1/wux.1" ] || { echo "PREFIX=\$HOME/.local: $got"; exit 1; }

make install-strip DESTDIR="$scratch/stripped" PREFIX=/usr >/dev/null
[ "$(stat -c %s "$scratch/stripped/usr/bin/wux")" -lt "$(stat -c %s dist/wux)" ] || { echo "install-strip did not strip"; exit 1; }

# The installed program does the work: the sample outbound, cleaned.
cp -r examples/outbound "$scratch/out"
"$scratch/stage/opt/wux/bin/wux" "$scratch/out" | tr -d '\r' >"$scratch/output"
upper=$(printf '%s' "$scratch/out" | tr a-z A-Z)
grep -qxF "$upper\\00A1FF02.WUX still in outbound" "$scratch/output"
grep -qxF "$upper\\00A1FF03.WUX still in outbound" "$scratch/output"
[ "$(ls "$scratch/out" | paste -sd' ')" = "00010002.PKT 0001000A.CLO 00A1FF02.WUX 00A1FF03.WUX" ] || { echo "after the run: $(ls "$scratch/out")"; exit 1; }
echo "make install: bin/wux and its manual page, PREFIX and DESTDIR honoured"
