#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make-tarball.sh PROGRAM OUT.tar.gz: the binary archive for x86-64
# GNU/Linux. One top folder named as the archive, holding bin/wux (PROGRAM,
# stripped) and the user's scripts of scripts/ beside it, share/man/man1/
# (their manual pages) and share/doc/wux/ (LICENSE, README.md, recovery.md,
# and examples/, the nightly job for cron and systemd). It holds files only, no folder entries: unpacked into
# /usr/local (--strip-components=1) it adds files and leaves the owner and
# mode of every folder already there as it was. Owners 0, sorted names,
# times of SOURCE_DATE_EPOCH and the manual pages dated by it make two
# builds of one commit the same bytes.
set -euo pipefail
program=$1 out=$2
top=$(cd "$(dirname "$0")/.." && pwd)
: "${SOURCE_DATE_EPOCH:?make-tarball.sh needs SOURCE_DATE_EPOCH (the commit time)}"
name=$(basename "$out" .tar.gz)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
base=$scratch/$name

install -d "$base/bin" "$base/share/man/man1" "$base/share/doc/wux/examples"
"$top/tools/strip-program.sh" "$program" "$base/bin/wux"
install -m 0755 "$top/scripts/wux-preview" "$top/scripts/wux-nightly" "$base/bin/"
for page in run/wux.1 scripts/wux-preview.1 scripts/wux-nightly.1; do
  "$top/tools/release/dated.sh" man "$top/$page" >"$base/share/man/man1/$(basename "$page")"
done
chmod 0644 "$base/share/man/man1/"*.1
install -m 0644 "$top/LICENSE" "$top/README.md" "$base/share/doc/wux/"
install -m 0644 "$top/docs/recovery.md" "$base/share/doc/wux/recovery.md"
install -m 0644 "$top/examples/nightly/wux.cron" "$top/examples/nightly/wux.service" \
  "$top/examples/nightly/wux.timer" "$base/share/doc/wux/examples/"

(cd "$scratch" && find "$name" -type f | LC_ALL=C sort) >"$scratch/files"
tar -C "$scratch" --no-recursion --format=gnu --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" -cf - -T "$scratch/files" | gzip -9n >"$scratch/archive.tar.gz"
"$top/tools/put-in-place.sh" "$scratch/archive.tar.gz" "$out"
