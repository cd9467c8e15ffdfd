#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The nightly job's systemd units (examples/nightly/) pass
# `systemd-analyze verify` without a message, and the service's exposure by
# `systemd-analyze security` is the one the README states. They are looked
# at in a scratch root that holds what they name: the program and the
# wrapper the service runs in /usr/bin, their manual pages, and the
# system's own units. Skips only when systemd-analyze cannot run at all
# here.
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
cp dist/wux scripts/wux-nightly scripts/wux-preview "$root/usr/bin/"
cp run/wux.1 scripts/wux-nightly.1 scripts/wux-preview.1 "$root/usr/share/man/man1/"
cp examples/nightly/wux.service examples/nightly/wux.timer "$root/etc/systemd/system/"
status=0
messages=$(MANPATH="$root/usr/share/man" systemd-analyze --root="$root" verify wux.service wux.timer 2>&1) \
  || { echo "systemd-analyze verify fails on examples/nightly:"; echo "$messages"; exit 1; }
if [ -z "$messages" ]; then
  echo "ok   examples/nightly/wux.service and wux.timer pass systemd-analyze verify"
else
  echo "FAIL systemd-analyze verify warns about examples/nightly:"; echo "$messages"; status=1
fi

# The exposure, as `systemd-analyze security wux.service` rates it on the
# machine the unit is installed on; the README says it where it shows the
# service.
rating=$(systemd-analyze security --offline=true --root="$root" wux.service 2>&1 | sed -n 's/^→ Overall exposure level for wux.service: //p')
score=${rating%% *}
if [ -z "$score" ]; then
  echo "FAIL systemd-analyze security rates no exposure for wux.service"; status=1
elif ! grep -qF "exposure of $score" README.md; then
  echo "FAIL the README does not state the exposure systemd-analyze security rates: $rating"; status=1
else
  echo "ok   systemd-analyze security rates wux.service $rating, as the README says"
fi
exit "$status"
