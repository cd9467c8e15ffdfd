#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# put-in-place.sh FILE OUT: FILE copied beside OUT and renamed onto it, so
# that OUT is never missing or half written for a reader beside the build
# (an install, a check). Every artefact of dist/ the release tools make is
# put there this way.
set -euo pipefail
file=$1 out=$2
partial=$(dirname "$out")/.$(basename "$out").$$
trap 'rm -f "$partial"' EXIT
cp "$file" "$partial"
mv -f "$partial" "$out"
