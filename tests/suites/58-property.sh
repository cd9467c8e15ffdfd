# SPDX-License-Identifier: MIT
# Property test (tests/property): a few hundred random outbounds against
# dist/wux, the invariants of a run checked after each. The seed changes
# daily and is printed; WUX_PROPERTY_SEED=N repeats a run.
set -euo pipefail
make unix >/dev/null
python3 tests/property/run_property.py --program dist/wux \
  --seed "${WUX_PROPERTY_SEED:-$(date -u +%Y%m%d)}" --count "${WUX_PROPERTY_COUNT:-400}"
