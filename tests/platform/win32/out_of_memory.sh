# SPDX-License-Identifier: MIT
# shellcheck shell=bash
# Whole runs of the Windows program under Wine on an allocator that runs out
# of memory (tests/platform/win32/failing_allocator.cpp): at each allocation of a run
# in turn, once, and from there on. Every run still ends with exit status 0,
# writes nothing to standard error, and keeps the file a flow file names.
# Expects WINEPREFIX set up; the program is the first argument.
set -euo pipefail
program=$1
wine=$(command -v wine || command -v wine64)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wux-oom-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The four walks (a flow file or none; one allocation failing, or every one
# from there on) are independent: each runs at once with the others, in a
# folder of its own, and leaves its figures and failures in it.
walk() {  # $1: with a flow file or without, $2: 1 for every later allocation too
  local layout=$1 onward=$2 folder="$scratch/$1-$2"
  mkdir "$folder"
  local out="$folder/out"
  local outbound
  outbound="Z:${out//\//\\}"
  export WUX_FAIL_MARK
  local reached="$folder/reached"
  WUX_FAIL_MARK="Z:${reached//\//\\}"

  lay_out() {
    rm -rf "$out" && mkdir "$out"
    printf 'a' >"$out/00000001.WUX"
    printf 'b' >"$out/00000002.WUX"
    if [ "$layout" = with ]; then printf '^%s\\00000001.WUX\r\n' "$outbound" >"$out/A.CLO"; fi
  }

  local failures=0
  fail() {
    echo "FAIL $*"
    failures=$((failures + 1))
  }

  # Now and then Wine fails to start a program at all: its launcher prints
  # "ShellExecuteEx failed" and exits with status 1 before the program has
  # run. That says nothing of the program, so the run is started again;
  # anything else the program prints or returns counts as it stands.
  local launches_again=0 status
  # Sets `status`, and leaves the run's output in $folder/stdout and stderr.
  run_once() {  # $1: the allocation to fail
    local tries
    for ((tries = 1; ; tries++)); do
      status=0
      WUX_FAIL_ALLOCATION=$1 WUX_FAIL_ONWARD=$onward \
        "$wine" "$program" "$outbound" >"$folder/stdout" 2>"$folder/stderr" || status=$?
      if [ "$status" = 0 ] || ! grep -q 'ShellExecuteEx failed' "$folder/stdout" || [ "$tries" = 3 ]; then
        return
      fi
      launches_again=$((launches_again + 1))
      lay_out
      rm -f "$folder/reached"
    done
  }

  local runs=0 at what kept
  for ((at = 0; ; at++)); do
    lay_out
    rm -f "$folder/reached"
    run_once "$at"
    runs=$((runs + 1))
    what="$layout flow file, allocation $at failing"
    if [ "$onward" = 1 ]; then what="$what and every later one"; fi
    [ "$status" = 0 ] || fail "$what: exit status $status: $(head -c 200 "$folder/stdout" | tr -d '\r' | tr '\n' ' ')"
    [ ! -s "$folder/stderr" ] || fail "$what: standard error: $(head -c 200 "$folder/stderr")"
    if [ "$layout" = with ]; then
      kept=$(cat "$out/00000001.WUX" "$out/00000001.WU_" 2>/dev/null || true)
      [ "$kept" = a ] || fail "$what: the named file is gone"
    fi
    # A run that never came to that allocation ends the walk.
    [ -e "$folder/reached" ] || break
    [ "$at" -lt 2000 ] || { fail "$what: no end to the allocations"; break; }
  done
  echo "$runs $failures $launches_again" >"$folder/figures"
}

walks=()
for layout in with without; do
  for onward in 0 1; do
    walk "$layout" "$onward" >"$scratch/$layout-$onward.log" &
    walks+=("$layout-$onward")
  done
done
wait
runs=0
failures=0
launches_again=0
for w in "${walks[@]}"; do
  cat "$scratch/$w.log"
  read -r r f l <"$scratch/$w/figures" || { echo "FAIL the walk $w ended early"; failures=$((failures + 1)); continue; }
  runs=$((runs + r))
  failures=$((failures + f))
  launches_again=$((launches_again + l))
done
echo "win32 out of memory: $runs runs, $failures failed, $launches_again started again after Wine failed to start them"
[ "$failures" = 0 ]
