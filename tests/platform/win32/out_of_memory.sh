# SPDX-License-Identifier: MIT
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
out="$scratch/out"
outbound="Z:${out//\//\\}"
reached="$scratch/reached"
export WUX_FAIL_MARK="Z:${reached//\//\\}"

lay_out() {  # $1: with a flow file or without
  rm -rf "$out" && mkdir "$out"
  printf 'a' >"$out/00000001.WUX"
  printf 'b' >"$out/00000002.WUX"
  if [ "$1" = with ]; then printf '^%s\\00000001.WUX\r\n' "$outbound" >"$out/A.CLO"; fi
}

failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# Now and then Wine fails to start a program at all: its launcher prints
# "ShellExecuteEx failed" and exits with status 1 before the program has run.
# That says nothing of the program, so the run is started again; anything
# else the program prints or returns counts as it stands.
launches_again=0
# Sets `status`, and leaves the run's output in $scratch/stdout and stderr.
run_once() {  # $1: the layout, $2: the allocation to fail, $3: and every later one
  local tries
  for ((tries = 1; ; tries++)); do
    status=0
    WUX_FAIL_ALLOCATION=$2 WUX_FAIL_ONWARD=$3 \
      "$wine" "$program" "$outbound" >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
    if [ "$status" = 0 ] || ! grep -q 'ShellExecuteEx failed' "$scratch/stdout" || [ "$tries" = 3 ]; then
      return
    fi
    launches_again=$((launches_again + 1))
    lay_out "$1"
    rm -f "$scratch/reached"
  done
}

runs=0
for layout in with without; do
  for onward in 0 1; do
    for ((at = 0; ; at++)); do
      lay_out "$layout"
      rm -f "$scratch/reached"
      run_once "$layout" "$at" "$onward"
      runs=$((runs + 1))
      what="$layout flow file, allocation $at failing"
      if [ "$onward" = 1 ]; then what="$what and every later one"; fi
      [ "$status" = 0 ] || fail "$what: exit status $status: $(head -c 200 "$scratch/stdout" | tr -d '\r' | tr '\n' ' ')"
      [ ! -s "$scratch/stderr" ] || fail "$what: standard error: $(head -c 200 "$scratch/stderr")"
      if [ "$layout" = with ]; then
        kept=$(cat "$out/00000001.WUX" "$out/00000001.WU_" 2>/dev/null || true)
        [ "$kept" = a ] || fail "$what: the named file is gone"
      fi
      # A run that never came to that allocation ends the walk.
      [ -e "$scratch/reached" ] || break
      [ "$at" -lt 2000 ] || { fail "$what: no end to the allocations"; break; }
    done
  done
done
echo "win32 out of memory: $runs runs, $failures failed, $launches_again started again after Wine failed to start them"
[ "$failures" = 0 ]
