#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The nightly job's systemd units (scripts/wux@.service and wux@.timer, as
# the packages ship them) pass `systemd-analyze verify` without a message,
# for the instance of an outbound and with the drop-in of the account that
# the README shows; the service's exposure by `systemd-analyze security` is
# the one the README states, with the drop-in and without; the timer makes
# up no missed run at boot. They are looked at in a scratch root that holds
# what they name: the program and the wrapper the service runs in
# /usr/bin, their manual pages, and the system's own units. Skips only
# when systemd-analyze cannot run at all here.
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
cp "scripts/wux@.service" "scripts/wux@.timer" "$root/usr/lib/systemd/system/"
instance=wux@$(systemd-escape -p /var/spool/ftn/outbound)
status=0
verify() {  # LABEL
  local messages
  messages=$(MANPATH="$root/usr/share/man" systemd-analyze --root="$root" verify "$instance.service" "$instance.timer" 2>&1) \
    || { echo "FAIL systemd-analyze verify fails on $instance ($1):"; echo "$messages"; status=1; return; }
  if [ -z "$messages" ]; then
    echo "ok   $instance.service and .timer pass systemd-analyze verify ($1)"
  else
    echo "FAIL systemd-analyze verify warns about $instance ($1):"; echo "$messages"; status=1
  fi
}
# The exposure, as `systemd-analyze security` rates it on the machine the
# unit is installed on; the README says it where it shows the units.
security() {  # LABEL
  local rating score
  rating=$(systemd-analyze security --offline=true --root="$root" "$instance.service" 2>&1 | sed -n "s/^→ Overall exposure level for $instance.service: //p")
  score=${rating%% *}
  if [ -z "$score" ]; then
    echo "FAIL systemd-analyze security rates no exposure for $instance.service ($1)"; status=1
  elif ! grep -qF "exposure of $score" README.md; then
    echo "FAIL the README does not state the exposure systemd-analyze security rates ($1): $rating"; status=1
  else
    echo "ok   systemd-analyze security rates $instance.service $rating, as the README says ($1)"
  fi
}
verify "as shipped"
security "as shipped"
# The drop-in of the README: the account that owns the outbound.
mkdir -p "$root/etc/systemd/system/$instance.service.d"
printf '[Service]\nUser=ftn\n' >"$root/etc/systemd/system/$instance.service.d/override.conf"
verify "with User=ftn"
security "with User=ftn"
# What the units hold beyond what systemd checks: the outbound from the
# instance, a start timeout, and no run made up right after a boot.
service=scripts/wux@.service timer=scripts/wux@.timer
for want in "ExecStart=/usr/bin/wux-nightly %f" "ReadWritePaths=%f" "TimeoutStartSec=1h" "DynamicUser=yes"; do
  grep -qxF "$want" "$service" || { echo "FAIL $service has no line $want"; status=1; }
done
if grep -q '^Persistent=' "$timer" || grep -q '^\[Install\]' "$service"; then
  echo "FAIL $timer makes up missed runs, or $service can be enabled by itself"; status=1
else
  echo "ok   the timer makes up no missed run at boot; the service is started by the timer only"
fi
exit "$status"
