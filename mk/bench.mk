# The benchmark: dist/wux against the floor program on synthetic outbounds of
# growing size. `make bench` runs it in full and rewrites BENCHMARKS.md and
# its plot; BENCH_SIZES picks the sizes and BENCH_REPS the timed runs per
# size, e.g. `make bench BENCH_SIZES="1000 10000" BENCH_REPS=3`.
# BENCH_EXT4_DIR names a folder on ext4 where every size is measured again
# (e.g. a loop-mounted image: truncate -s 4G /tmp/ext4.img; mkfs.ext4 -q
# /tmp/ext4.img; mount -o loop /tmp/ext4.img /mnt/wux-ext4). `make
# bench-windows` times dist/wux.exe under Wine (BENCH_WINDOWS_SIZES); `make
# bench` runs it first where Wine is installed, and BENCHMARKS.md shows it.
.PHONY: bench bench-tools bench-windows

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

BENCH_EXT4_DIR ?=
BENCH_EXT4_SIZES ?= $(BENCH_SIZES)
BENCH_WINDOWS_SIZES ?= 100,1000,10000
BENCH_WINDOWS_JSON := $(BENCH_BUILD)/windows.json

bench-windows: win
	@mkdir -p $(BENCH_BUILD)
	python3 tests/bench/windows_outbound.py --program dist/wux.exe \
	  --sizes "$(BENCH_WINDOWS_SIZES)" --json $(BENCH_WINDOWS_JSON)

bench: unix bench-tools
	if command -v wine >/dev/null; then $(MAKE) bench-windows; else rm -f $(BENCH_WINDOWS_JSON); fi
	python3 bench/run_bench.py --sizes "$(BENCH_SIZES)" --reps $(BENCH_REPS) \
	  $(if $(BENCH_EXT4_DIR),--ext4-dir "$(BENCH_EXT4_DIR)" --ext4-sizes "$(BENCH_EXT4_SIZES)") \
	  --windows-figures $(BENCH_WINDOWS_JSON) --json $(BENCH_BUILD)/results.json \
	  --markdown BENCHMARKS.md --plot bench/time-per-file.png
