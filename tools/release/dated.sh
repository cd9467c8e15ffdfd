#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# dated.sh man|changelog FILE: FILE as a package ships it, on standard
# output, dated SOURCE_DATE_EPOCH (the commit's time) in UTC like every
# other stamp of a release, so that two builds of one commit agree and a
# release says when it was made. man: the date field of the page's .TH
# line, as YYYY-MM-DD. changelog: the trailer of the first entry, the one
# of this release, as an RFC 2822 date; older entries keep their own.
set -euo pipefail
kind=$1 file=$2
: "${SOURCE_DATE_EPOCH:?dated.sh needs SOURCE_DATE_EPOCH (the commit time)}"
case "$kind" in
  man)
    day=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
    grep -qE '^\.TH [^ ]+ [0-9]+ [0-9]{4}-[0-9]{2}-[0-9]{2} ' "$file" \
      || { echo "dated.sh: $file has no .TH line with a YYYY-MM-DD date" >&2; exit 1; }
    sed -E "0,/^\.TH /s/^(\.TH [^ ]+ [0-9]+ )[0-9]{4}-[0-9]{2}-[0-9]{2} /\1$day /" "$file" ;;
  changelog)
    stamp=$(LC_ALL=C date -u -R -d "@$SOURCE_DATE_EPOCH")
    grep -q '^ -- [^<]*<[^>]*>' "$file" \
      || { echo "dated.sh: $file has no trailer line ( -- NAME <ADDRESS>)" >&2; exit 1; }
    sed -E "0,/^ -- /s/^( -- [^<]*<[^>]*>).*/\1  $stamp/" "$file" ;;
  *) echo "usage: dated.sh man|changelog FILE" >&2; exit 2 ;;
esac
