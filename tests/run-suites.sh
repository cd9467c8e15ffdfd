#!/usr/bin/env bash
# Runs every suite in tests/suites/ in name order, each from the top of the
# repository, and ends with one "N passed, N failed" line over the suites.
set -u
cd "$(dirname "$0")/.."
passed=0
failed=0
failures=()
for suite in tests/suites/*.sh; do
  name=$(basename "$suite" .sh)
  echo "=== $name"
  start=$(date +%s)
  if bash "$suite"; then
    passed=$((passed + 1))
    echo "=== $name: passed in $(( $(date +%s) - start )) s"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "=== $name: FAILED in $(( $(date +%s) - start )) s"
  fi
done
[ ${#failures[@]} -gt 0 ] && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
