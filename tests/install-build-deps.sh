#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what `make` needs to build dist/wux on a fresh Debian machine:
# the packages of tests/deps/build.txt (a C++17 compiler, CMake, make).
# Where they are all there already it changes nothing and needs no root;
# else it installs the missing ones, as root. (tests/install-deps.sh
# installs what every suite needs, these among them.)
set -euo pipefail
tools=(g++ cmake make)
found=1
for tool in "${tools[@]}"; do command -v "$tool" >/dev/null || found=; done
if [ -n "$found" ]; then
  echo "build dependencies found: ${tools[*]}"
  exit 0
fi
if ! command -v apt-get >/dev/null; then
  echo "install-build-deps.sh: no apt-get here: install a C++17 compiler (g++), CMake and make yourself" >&2
  exit 1
fi
packages=$(grep -hv '^\s*#' "$(dirname "$0")/deps/build.txt" | tr -s ' \n' '\n' | grep -v '^$')
missing=()
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ "$(id -u)" -ne 0 ]; then
  echo "install-build-deps.sh: missing ${missing[*]}: run it as root, or apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "build dependencies installed: ${missing[*]}"
