# SPDX-License-Identifier: MIT
# The benchmark at its two smallest sizes, as a smoke test: it builds the
# outbounds, runs wux and the floor program side by side, checks after every
# run that the outbound holds what a correct run leaves, and prints the
# figures. No timing is asserted; the figures are only printed.
set -euo pipefail
make all bench-tools
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
python3 bench/run_bench.py --sizes "1000 10000" --reps 3 --no-shell-loop \
  --json "$scratch/results.json" --markdown "$scratch/BENCHMARKS.md" --plot "$scratch/time-per-file.png"
test -s "$scratch/BENCHMARKS.md"
test -s "$scratch/time-per-file.png"
