#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the suites of tests/suites/ in name order, each from the top of the
# repository, and ends with one "N passed, N failed" line over the suites.
#
#   tests/run-suites.sh              every suite
#   tests/run-suites.sh NAME...      only these; a NAME is a suite's file name
#                                    (35-windows-unit.sh), its name without
#                                    .sh, its number (35) or the rest (windows-unit)
#   tests/run-suites.sh -j N [NAME...]
#                                    N suites at once; each one's output is
#                                    kept and printed whole, in name order
#
# Each suite runs under a time limit: DEFAULT_LIMIT seconds, or what a line
# "# time limit: SECONDS" in the suite says. A suite that runs over is
# stopped and fails with one line saying so.
#
# Suites at once share the build folders of the tree (several of them run
# `make`, `make win`, ...): every make and cmake of a suite started in the
# same folder waits for the one before, through a lock, so that no two of
# them configure or build one folder together. The longest suites of the
# last run (build/suite-times) start first. A suite with a line "# runs
# alone: WHY" (one that allows for how soon a process reacts, which the
# load of the others would stretch) runs after them, with nothing beside it.
set -u
cd "$(dirname "$0")/.." || exit 2
# The Python test programs import their shared parts from tests/wuxtest.
export PYTHONPATH="$PWD/tests${PYTHONPATH:+:$PYTHONPATH}"

DEFAULT_LIMIT=900

jobs=1
if [ "${1-}" = "-j" ]; then
  jobs=${2-}
  shift 2 || true
  case "$jobs" in
    '' | *[!0-9]* | 0) echo "-j takes the number of suites to run at once"; exit 2 ;;
  esac
fi

# Each suite has a number of its own, so that a number names one suite.
duplicates=$(printf '%s\n' tests/suites/*.sh | sed -E 's#.*/([0-9]+)-.*#\1#' | sort | uniq -d)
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
      printf '%s\n' tests/suites/*.sh | sed 's#.*/##; s/\.sh$//; s/^/  /'
      exit 2
    fi
    suites+=("${match[0]}")
  done
fi

runs_alone() { grep -q '^# runs alone: ' "$1"; }

time_limit() {  # time_limit SUITE: its own limit, else the default
  local own
  own=$(sed -n 's/^# time limit: \([0-9][0-9]*\)$/\1/p' "$1" | head -n 1)
  echo "${own:-$DEFAULT_LIMIT}"
}

# run_suite SUITE: runs it under its time limit; prints its output, then one
# line "=== NAME: passed in N s" or "=== NAME: FAILED ...", and gives its
# status.
run_suite() {
  local suite=$1 name limit start status took
  name=$(basename "$suite" .sh)
  limit=$(time_limit "$suite")
  echo "=== $name"
  start=$(date +%s)
  timeout --kill-after=30 "$limit" bash "$suite"
  status=$?
  took=$(( $(date +%s) - start ))
  if [ "$status" -eq 0 ]; then
    echo "=== $name: passed in $took s"
  elif [ "$status" -eq 124 ] || { [ "$status" -eq 137 ] && [ "$took" -ge "$limit" ]; }; then
    echo "=== $name: FAILED: ran over its time limit of $limit s and was stopped"
  else
    echo "=== $name: FAILED in $took s"
  fi
  return "$status"
}

times_file=build/suite-times
passed=0
failed=0
failures=()
record=$(mktemp)
trap 'rm -f "$record"' EXIT

if [ "$jobs" -eq 1 ]; then
  for suite in "${suites[@]}"; do
    start=$(date +%s)
    if run_suite "$suite"; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      failures+=("$(basename "$suite" .sh)")
    fi
    echo "$(basename "$suite" .sh) $(( $(date +%s) - start ))" >>"$record"
  done
else
  kept=$(mktemp -d)
  trap 'rm -rf "$kept" "$record"' EXIT
  # make and cmake through the lock of the folder they are started in; the
  # ones a locked make starts itself go straight through.
  mkdir "$kept/bin" "$kept/locks"
  for tool in make cmake; do
    real=$(command -v "$tool") || continue
    cat >"$kept/bin/$tool" <<EOF
#!/usr/bin/env bash
[ -n "\${WUX_BUILD_LOCKED-}" ] && exec "$real" "\$@"
export WUX_BUILD_LOCKED=1
exec flock "$kept/locks/\$(pwd | md5sum | cut -c1-16)" "$real" "\$@"
EOF
    chmod +x "$kept/bin/$tool"
  done
  # Longest first (the last run's times), so that the last to end is short.
  alone=()
  for suite in "${suites[@]}"; do
    if runs_alone "$suite"; then alone+=("$suite"); fi
  done
  ordered=$(for suite in "${suites[@]}"; do
    runs_alone "$suite" && continue
    name=$(basename "$suite" .sh)
    last=$(awk -v n="$name" '$1 == n { t = $2 } END { print t + 0 }' "$times_file" 2>/dev/null)
    echo "${last:-0} $suite"
  done | sort -k1,1nr -k2 | cut -d' ' -f2)
  export -f run_suite time_limit
  export DEFAULT_LIMIT
  # run_kept SUITE FOLDER: runs it with its output, status and time kept in
  # FOLDER for the loop below.
  run_kept() {
    local name start
    name=$(basename "$1" .sh)
    start=$(date +%s)
    run_suite "$1" >"$2/$name.log" 2>&1
    echo "$?" >"$2/$name.status.new"
    echo "$name $(( $(date +%s) - start ))" >"$2/$name.took"
    mv "$2/$name.status.new" "$2/$name.status"
  }
  export -f run_kept
  {
    if [ -n "$ordered" ]; then
      # shellcheck disable=SC2016 # expanded by the shell xargs starts
      printf '%s\n' "$ordered" | PATH="$kept/bin:$PATH" xargs -P "$jobs" -I{} bash -c 'run_kept "$1" "$2"' _ {} "$kept"
    fi
    for suite in ${alone[@]+"${alone[@]}"}; do run_kept "$suite" "$kept"; done
  } &
  runner=$!
  for suite in "${suites[@]}"; do
    name=$(basename "$suite" .sh)
    while [ ! -e "$kept/$name.status" ] && kill -0 "$runner" 2>/dev/null; do sleep 1; done
    if [ ! -e "$kept/$name.status" ]; then
      echo "=== $name: FAILED: never ended (the runner of the suites stopped)"
      failed=$((failed + 1))
      failures+=("$name")
      continue
    fi
    cat "$kept/$name.log"
    cat "$kept/$name.took" >>"$record"
    if [ "$(cat "$kept/$name.status")" -eq 0 ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
      failures+=("$name")
    fi
  done
  wait "$runner"
fi

# The times of this run, for the order of the next one (a suite not run
# now keeps its last time).
if [ -d build ]; then
  { [ -f "$times_file" ] && awk 'NR == FNR { run[$1] = 1; next } !($1 in run)' "$record" "$times_file"
    cat "$record"; } >"$times_file.new" 2>/dev/null && mv "$times_file.new" "$times_file"
fi
[ ${#failures[@]} -gt 0 ] && echo "failed suites: ${failures[*]}"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
