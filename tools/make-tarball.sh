#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make-tarball.sh PROGRAM OUT.tar.gz: the binary archive for x86-64
# GNU/Linux, to unpack into /usr/local. One top folder named as the
# archive, holding bin/wux (PROGRAM, stripped) and the user's scripts of
# scripts/ beside it, share/man/man1/ (their manual pages),
# lib/systemd/system/ (the units wux@.service and wux@.timer) and
# share/doc/wux/ (LICENSE, the README of an install, recovery.md, and
# examples/wux.cron); each text names the paths below /usr/local
# (tools/release/placed.sh). It holds files only, no folder entries:
# unpacked into /usr/local (--strip-components=1) it adds files and leaves
# the owner and mode of every folder already there as it was. Owners 0,
# sorted names, times of SOURCE_DATE_EPOCH and the manual pages dated by it
# make two builds of one commit the same bytes.
set -euo pipefail
program=$1 out=$2
top=$(cd "$(dirname "$0")/.." && pwd)
: "${SOURCE_DATE_EPOCH:?make-tarball.sh needs SOURCE_DATE_EPOCH (the commit time)}"
name=$(basename "$out" .tar.gz)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
base=$scratch/$name

placed() { "$top/tools/release/placed.sh" /usr/local LICENSE "$1"; }
install -d "$base/bin" "$base/share/man/man1" "$base/share/doc/wux/examples" "$base/lib/systemd/system"
"$top/tools/strip-program.sh" "$program" "$base/bin/wux"
for script in wux-preview wux-nightly; do
  placed "$top/scripts/$script" >"$base/bin/$script"
done
chmod 0755 "$base/bin/"*
for page in run/wux.1 scripts/wux-preview.1 scripts/wux-nightly.1; do
  placed "$top/$page" >"$scratch/page"
  "$top/tools/release/dated.sh" man "$scratch/page" >"$base/share/man/man1/$(basename "$page")"
done
for unit in wux@.service wux@.timer; do
  placed "$top/scripts/$unit" >"$base/lib/systemd/system/$unit"
done
placed "$top/tools/release/unix-readme.md" >"$base/share/doc/wux/README.md"
placed "$top/docs/recovery.md" >"$base/share/doc/wux/recovery.md"
placed "$top/examples/nightly/wux.cron" >"$base/share/doc/wux/examples/wux.cron"
install -m 0644 "$top/LICENSE" "$base/share/doc/wux/"
find "$base" -type f ! -path "$base/bin/*" -exec chmod 0644 {} +

(cd "$scratch" && find "$name" -type f | LC_ALL=C sort) >"$scratch/files"
tar -C "$scratch" --no-recursion --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - -T "$scratch/files" | gzip -9n >"$scratch/archive.tar.gz"
"$top/tools/put-in-place.sh" "$scratch/archive.tar.gz" "$out"
