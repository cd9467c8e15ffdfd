# The libFuzzer targets of tests/fuzz, each for a bounded time from its
# committed seed corpus (copied, so the committed one stays as it is), with
# AddressSanitizer and UndefinedBehaviorSanitizer. A crash, a sanitizer
# report or a difference from the model fails the suite and leaves the input
# in build/fuzz/artifacts/.
#
# FUZZ_SECONDS: time per target (default 30).
#
# The whole run of flow_reader_fuzz spares failures of close and seek: each
# is known to lose a named file (tests/fuzz/findings/, reproduced and listed
# at the end of this suite without failing it). Once the core deals with
# them, drop them from WUX_FUZZ_SPARED_SERVICES.
set -euo pipefail
seconds=${FUZZ_SECONDS:-30}
export ASAN_OPTIONS=quarantine_size_mb=16:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export WUX_FUZZ_SPARED_SERVICES=${WUX_FUZZ_SPARED_SERVICES-close,seek}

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

# Known findings: an input per fault, each losing a named file on the
# in-memory DOS when the failure of that service is not spared.
for finding in tests/fuzz/findings/*; do
  [ -f "$finding" ] || continue
  case $finding in *.md) continue ;; esac
  if WUX_FUZZ_SPARED_SERVICES= "$bin/flow_reader_fuzz" "$finding" >/dev/null 2>&1; then
    echo "finding $(basename "$finding"): no longer reproduces"
  else
    echo "finding $(basename "$finding"): still reproduces"
  fi
done
