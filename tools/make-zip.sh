#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make-zip.sh [--dos] OUT.ZIP FILE...: a zip of the FILEs (each stored under
# its own base name, in name order), the same bytes on every build of a
# commit: every entry dated SOURCE_DATE_EPOCH in UTC, no extra fields (-X),
# no folder entries. --dos makes the archive the oldest unzip programs read:
# entries stored, not compressed (method 0, "version needed" 1.0, which
# PKUNZIP 1.x reads), marked as made on MS-DOS, names as given (8.3).
# Otherwise the entries are deflated (method 8), as every unzip since
# PKZIP 2.04g reads.
set -euo pipefail
dos=
if [ "${1:-}" = --dos ]; then dos=1; shift; fi
out=$1; shift
: "${SOURCE_DATE_EPOCH:?make-zip.sh needs SOURCE_DATE_EPOCH (the commit time)}"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for f in "$@"; do
  name=$(basename "$f")
  cp "$f" "$scratch/$name"
  case "$name" in *.exe | *.EXE | *.COM) chmod 0755 "$scratch/$name" ;; *) chmod 0644 "$scratch/$name" ;; esac
  touch --date="@$SOURCE_DATE_EPOCH" "$scratch/$name"
done
mapfile -t names < <(find "$scratch" -mindepth 1 -maxdepth 1 -printf '%f\n' | LC_ALL=C sort)
# Made in a folder of its own, beside the entries and not among them.
mkdir "$scratch/archive"
archive=$scratch/archive/out.zip
level=(-9)
if [ -n "$dos" ]; then level=(-k -0); fi
(cd "$scratch" && TZ=UTC zip -q -X -D "${level[@]}" "$archive" "${names[@]}")
"$(dirname "$0")/put-in-place.sh" "$archive" "$out"
