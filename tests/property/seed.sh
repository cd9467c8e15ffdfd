#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints the seed of the property test (tests/property/run_property.py) on
# standard output and where it came from on standard error.
#
# The seed is fixed by the sources under test, not by the day, so that a
# commit that passed passes again later and a failure can be repeated from
# the commit alone. WUX_PROPERTY_SEED=N, when set, is the seed instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
repeat="WUX_PROPERTY_SEED=N repeats a run"

if [ -n "${WUX_PROPERTY_SEED:-}" ]; then
  echo "property test seed: $WUX_PROPERTY_SEED, from WUX_PROPERTY_SEED" >&2
  echo "$WUX_PROPERTY_SEED"
  exit 0
fi

# The tree rather than the commit: the same sources draw the same outbounds
# after a rebase or a reworded message. Changes not yet committed do not
# count; the seed is that of the commit they start from. A copy of the
# sources inside some other repository is no commit of this one.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ] \
    && tree=$(git rev-parse -q --verify 'HEAD^{tree}'); then
  digest=$tree
  from="the tree of commit $(git rev-parse --short HEAD)"
else
  # Outside git: the contents and names of the sources a run exercises.
  # Python's caches and the build are left out, since the runs make them.
  digest=$(find CMakeLists.txt cmake common outbound run platform tests/property \
             -type f ! -path '*/__pycache__/*' -print0 \
           | LC_ALL=C sort -z | xargs -0 sha256sum | sha256sum)
  from="the contents of the sources (no git)"
fi
seed=$((16#${digest:0:8}))
echo "property test seed: $seed, from $from; $repeat" >&2
echo "$seed"
