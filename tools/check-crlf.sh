#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-crlf.sh FILE...: fails unless each FILE is DOS text: not empty, and
# every line, the last one included, ends in CR LF.
set -euo pipefail
status=0
for file in "$@"; do
  if [ ! -s "$file" ]; then
    echo "$file: missing or empty" >&2; status=1
  elif LC_ALL=C grep -qv $'\r$' "$file" || [ "$(tail -c 1 "$file" | od -An -tx1 | tr -d ' ')" != 0a ]; then
    echo "$file: not every line ends in CR LF" >&2; status=1
  fi
done
exit $status
