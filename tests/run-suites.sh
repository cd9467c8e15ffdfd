#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the suites of tests/suites/ in name order, each from the top of the
# repository, and ends with one "N passed, N failed" line over the suites.
#
#   tests/run-suites.sh              every suite
#   tests/run-suites.sh NAME...      only these; a NAME is a suite's file name
#                                    (35-windows-unit.sh), its name without
#                                    .sh, its number (35) or the rest (windows-unit)
set -u
cd "$(dirname "$0")/.."

# Each suite has a number of its own, so that a number names one suite.
duplicates=$(ls tests/suites/*.sh | sed -E 's#.*/([0-9]+)-.*#\1#' | sort | uniq -d)
if [ -n "$duplicates" ]; then
  echo "suite numbers used twice: $duplicates"
  exit 2
fi

suites=()
if [ $# -eq 0 ]; then
  suites=(tests/suites/*.sh)
else
  for wanted in "$@"; do
    wanted=${wanted%.sh}
    match=()
    for suite in tests/suites/*.sh; do
      name=$(basename "$suite" .sh)
      case "$wanted" in
        "$name" | "${name%%-*}" | "${name#*-}") match+=("$suite") ;;
      esac
    done
    if [ ${#match[@]} -ne 1 ]; then
      echo "no single suite is called '$wanted'; the suites are:"
      ls tests/suites/ | sed 's/\.sh$//; s/^/  /'
      exit 2
    fi
    suites+=("${match[0]}")
  done
fi

passed=0
failed=0
failures=()
for suite in "${suites[@]}"; do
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
