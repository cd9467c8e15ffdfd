#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs dist/wux on a copy of the sample outbound, so the repository stays as
# it is, and shows the folder before and after.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -r "$top/examples/outbound" "$scratch/out"
echo "before:"; ls "$scratch/out"
echo "flow file 0001000A.CLO:"; tr '\r' ' ' < "$scratch/out/0001000A.CLO"
"$top/dist/wux" "$scratch/out" | tr -d '\r'
echo "after:"; ls "$scratch/out"
