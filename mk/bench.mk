# The benchmark: dist/wux against the floor program on synthetic outbounds of
# growing size. `make bench` runs it in full and rewrites BENCHMARKS.md and
# its plot; BENCH_SIZES picks the sizes and BENCH_REPS the timed runs per
# size, e.g. `make bench BENCH_SIZES="1000 10000" BENCH_REPS=3`.
.PHONY: bench bench-tools

BENCH_SIZES ?= 1000 10000 100000 1000000
BENCH_REPS ?= 0
BENCH_CXX ?= g++
BENCH_CXXFLAGS ?= -O2 -Wall -Wextra
# The floor prints the program's banner, from the header the build makes.
BENCH_CXXFLAGS += -Ibuild/unix/generated
BENCH_BUILD := build/bench
BENCH_TOOLS := $(BENCH_BUILD)/floor $(BENCH_BUILD)/outbound_gen $(BENCH_BUILD)/timed_run

$(BENCH_BUILD)/%: bench/%.cpp
	@mkdir -p $(BENCH_BUILD)
	$(BENCH_CXX) $(BENCH_CXXFLAGS) -o $@ $<

bench-tools: unix
	$(MAKE) $(BENCH_TOOLS)

bench: unix bench-tools
	python3 bench/run_bench.py --sizes "$(BENCH_SIZES)" --reps $(BENCH_REPS) \
	  --json $(BENCH_BUILD)/results.json \
	  --markdown BENCHMARKS.md --plot bench/time-per-file.png
