# SPDX-License-Identifier: MIT
# Property test (tests/property): a few hundred random outbounds against
# dist/wux, the invariants of a run checked after each. The seed comes from
# the commit under test (tests/property/seed.sh) and is printed;
# WUX_PROPERTY_SEED=N repeats a run.
set -euo pipefail
make >/dev/null
seed=$(bash tests/property/seed.sh)
python3 tests/property/run_property.py --program dist/wux \
  --seed "$seed" --count "${WUX_PROPERTY_COUNT:-400}"
