#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# remove-others.sh "KEPT..." FILE...: removes each FILE that is not one of
# KEPT (a list of names separated by spaces). The release targets name the
# artefacts of earlier versions by pattern; what they have just made stays.
# A pattern that matched nothing comes as itself and is no file to remove.
set -euo pipefail
kept=" $1 "; shift
for file in "$@"; do
  case "$kept" in *" $file "*) continue ;; esac
  rm -f -- "$file"
done
