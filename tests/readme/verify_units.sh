#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The nightly job's systemd units (examples/nightly/) pass
# `systemd-analyze verify` without a message. They are verified in a scratch
# root that holds what they name: the program as /usr/bin/wux, its manual
# page, and the system's own units. Skips only when systemd-analyze cannot
# run at all here.
#   verify_units.sh    from the top of the repository, after `make`
set -euo pipefail
command -v systemd-analyze >/dev/null || { echo "systemd-analyze is missing: install tests/deps/readme.txt"; exit 1; }
if ! systemd-analyze --version >/dev/null 2>&1; then
  echo "skip the nightly units: systemd-analyze cannot run in this container"
  exit 0
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/usr/bin" "$root/usr/lib/systemd" "$root/usr/share/man/man1" "$root/etc/systemd/system"
system_units=$(pkg-config --variable=systemdsystemunitdir systemd 2>/dev/null || echo /usr/lib/systemd/system)
cp -a "$system_units" "$root/usr/lib/systemd/system"
cp dist/wux "$root/usr/bin/wux"
cp run/wux.1 "$root/usr/share/man/man1/wux.1"
cp examples/nightly/wux.service examples/nightly/wux.timer "$root/etc/systemd/system/"
messages=$(MANPATH="$root/usr/share/man" systemd-analyze --root="$root" verify wux.service wux.timer 2>&1) \
  || { echo "systemd-analyze verify fails on examples/nightly:"; echo "$messages"; exit 1; }
[ -z "$messages" ] || { echo "systemd-analyze verify warns about examples/nightly:"; echo "$messages"; exit 1; }
echo "ok   examples/nightly/wux.service and wux.timer pass systemd-analyze verify"
