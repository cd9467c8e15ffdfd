# SPDX-License-Identifier: MIT
# The Unix suite once more with AddressSanitizer and UndefinedBehaviorSanitizer
# (unit tests and the scenario table against dist/sanitize/wux), then the
# scenario table against the plain dist/wux under valgrind's memcheck. Any
# report of either ends the run of the program with a non-zero status or
# text on standard error, which fails the scenario.
set -euo pipefail
export ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The property test's seed, from the commit under test (tests/property/seed.sh).
seed=$(bash tests/property/seed.sh)
cmake --preset unix-sanitize >/dev/null
cmake --build --preset unix-sanitize -j"$(nproc)" >/dev/null
ctest --preset unix-sanitize -j"$(nproc)"
python3 tests/e2e/run_scenarios.py --platform unix --program dist/sanitize/wux
python3 tests/hostile/run_hostile.py --program dist/sanitize/wux
python3 tests/property/run_property.py --program dist/sanitize/wux --count 150 \
  --seed "$seed"

make >/dev/null
python3 tests/e2e/run_scenarios.py --platform unix --program dist/wux \
  --wrapper "valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite"
python3 tests/property/run_property.py --program dist/wux --count 40 \
  --seed "$seed" \
  --wrapper "valgrind -q --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite"
