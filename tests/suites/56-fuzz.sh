# SPDX-License-Identifier: MIT
# The libFuzzer targets of tests/fuzz, each for a bounded time from its
# committed seed corpus (copied, so the committed one stays as it is), with
# AddressSanitizer and UndefinedBehaviorSanitizer. A crash, a sanitizer
# report or a difference from the model fails the suite and leaves the input
# in build/fuzz/artifacts/.
#
# FUZZ_SECONDS: time per target (default 30).
#
# tests/fuzz/findings/ holds inputs that once lost a named file; each is run
# again and must pass. WUX_FUZZ_SPARED_SERVICES may name services whose
# failures the whole run of flow_reader_fuzz leaves out (none by default).
set -euo pipefail
seconds=${FUZZ_SECONDS:-30}
export ASAN_OPTIONS=quarantine_size_mb=16:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export WUX_FUZZ_SPARED_SERVICES=${WUX_FUZZ_SPARED_SERVICES-}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null
bin=build/fuzz/tests/fuzz
mkdir -p build/fuzz/artifacts
total=0
for target in flow_reader flow_line; do
  work=build/fuzz/corpus/$target
  rm -rf "$work"
  mkdir -p "$work"
  cp tests/fuzz/corpus/$target/* "$work"/
  log=build/fuzz/$target.log
  if ! "$bin/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/ "$work" >"$log" 2>&1; then
    tail -40 "$log"
    echo "${target}_fuzz: FAILED (input in build/fuzz/artifacts/)"
    exit 1
  fi
  runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log")
  echo "${target}_fuzz: $runs executions in $seconds s, $(grep -c . <(ls "$work")) inputs in its corpus"
  total=$((total + runs))
done
echo "fuzz executions: $total"

# Inputs that once lost a named file, with every service allowed to fail.
for finding in tests/fuzz/findings/*; do
  [ -f "$finding" ] || continue
  case $finding in *.md) continue ;; esac
  if ! WUX_FUZZ_SPARED_SERVICES='' "$bin/flow_reader_fuzz" "$finding" >/dev/null 2>&1; then
    echo "finding $(basename "$finding"): loses a named file again"
    exit 1
  fi
  echo "finding $(basename "$finding"): passes"
done
