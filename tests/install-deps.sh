#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what the test suites need on a fresh Debian machine (run as root):
# the union of the package lists in tests/deps/. Then checks that the tools
# work (tests/check-tools.sh): an installed package is not yet a working
# tool, and a failing check names what is missing in one line.
set -euo pipefail
cd "$(dirname "$0")/deps"
packages=$(grep -hv '^\s*#' ./*.txt | tr -s ' \n' '\n' | sort -u | grep -v '^$')
missing=()
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # A package of another architecture (wine32:i386) needs that architecture.
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/.*://p' | sort -u); do
    dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch"
  done
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "test dependencies installed"
../check-tools.sh
