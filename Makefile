# SPDX-License-Identifier: MIT
# Thin front door over CMake's presets (CMakePresets.json): each build is a
# preset; what it makes, the CR LF texts of the releases included, is in
# CMakeLists.txt and cmake/. Here: which preset a target builds, and the
# release steps that are no build of CMake's (packages, zips, checksums).
# `make` builds what a user runs, dist/wux as the packages ship it; each
# suite builds the test programs it needs itself. `make help` lists the
# targets.
.PHONY: all help unix tests dos win win-unit win32 check check-fast clean \
        install install-strip uninstall release-unix packages dist bench bench-tools bench-windows

# A build prints its warnings and errors, not make's way through CMake's
# folders: the sub-makes of CMake's Makefiles inherit this.
MAKEFLAGS += --no-print-directory

# dist/wux: the release program (release-unix below), stripped. Quiet: a
# build's progress goes to build/unix-release/build.log, its warnings and
# errors to the terminal.
all: release-unix
	@tools/strip-program.sh $(RELEASE_PROGRAM) dist/wux.new && mv dist/wux.new dist/wux
	@echo "dist/wux: the Unix program, $$(stat -c %s dist/wux) bytes (make help: the other targets)"

help:
	@echo "make                the Unix program, dist/wux, as the packages ship it"
	@echo "make install        dist/wux, wux-preview and wux-nightly with their manual pages, the"
	@echo "                    systemd units and the examples under PREFIX (/usr/local); DESTDIR"
	@echo "                    honoured; make uninstall removes them"
	@echo "make dos            dist/WUX.COM, the MS-DOS program"
	@echo "make win            dist/wux.exe, for 64-bit Windows"
	@echo "make win32          dist/wux32.exe, for 32-bit Windows"
	@echo "make packages       the Debian package and the binary archive, in dist/ (needs dpkg-dev)"
	@echo "make dist           every artefact of a release and SHA256SUMS, in dist/"
	@echo "make check          every suite of tests/suites, CHECK_JOBS (6; fewer below 12 CPUs) at once"
	@echo "                    (tests/run-suites.sh NAME... for some; CHECK_JOBS=1 one at a time)"
	@echo "make check-fast     the unit tests, the platform contract, the scenario tables of"
	@echo "                    every build and the sanitizers: a few minutes, before a commit"
	@echo "make tests          the Unix test programs, in build/unix (the suites build them)"
	@echo "make unix           dist/wux and the Unix test programs"
	@echo "make win-unit       the Windows layer's test programs, in build/windows"
	@echo "make bench          the benchmark; rewrites BENCHMARKS.md"
	@echo "make clean          removes build/ and dist/"

# The Unix test programs (preset unix: GoogleTest, the contract tests, the
# test build's own program build/unix/dist/wux), for the suites.
tests:
	@cmake --preset unix >/dev/null
	@cmake --build --preset unix -j >build/unix/build.log || { cat build/unix/build.log; exit 1; }

# What the suites of the Unix build run: dist/wux and the test programs.
unix: all tests

# dist/WUX.COM and dist/WUX.TXT, the MS-DOS build.
dos:
	cmake --preset dos >/dev/null
	cmake --build --preset dos

# dist/wux.exe (mingw-w64 cross compiler), dist/wux-windows.txt and the
# batch files of the Windows zip (build/windows/release).
win:
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j

# The Win32 layer's tests: build/windows/wux_win32_test.exe, wux_break_test.exe and
# wux_out_of_memory_test.exe, run under Wine.
win-unit: win
	cmake --build --preset windows -j --target wux_win32_test wux_break_test wux_out_of_memory_test

# dist/wux32.exe (i686 mingw-w64), for 32-bit Windows; it runs on 64-bit
# Windows too.
win32:
	cmake --preset windows32 >/dev/null
	cmake --build --preset windows32 -j

# Every suite of every build: what CI runs. The suites run CHECK_JOBS at a
# time (tests/run-suites.sh -j), each one's output printed whole in order:
# six where there are twelve processors or more, else one for every two, as
# each suite builds and runs several processes of its own.
CHECK_JOBS ?= $(shell n=$$(nproc); echo $$(( n >= 12 ? 6 : n > 1 ? n / 2 : 1 )))
check:
	./tests/run-suites.sh -j $(CHECK_JOBS)

# The quick part of the check: the unit tests of the Unix and Windows layers,
# the contract of the DOS services, the scenario table of every build (Unix,
# MS-DOS, 64- and 32-bit Windows) and the Unix build under the sanitizers,
# all at once.
FAST_SUITES := 10 15 20 30 35 40 41 57
check-fast:
	./tests/run-suites.sh -j $(words $(FAST_SUITES)) $(FAST_SUITES)

clean:
	rm -rf build dist

# The version, from cmake/product.cmake; made again when that changes.
-include build/product.mk
build/product.mk: cmake/product.cmake cmake/write-product.cmake
	@cmake -DPRODUCT_DIR=build -P cmake/write-product.cmake >/dev/null

# ---- installing ----------------------------------------------------------

# Where `make install` puts bin/wux and share/man/man1/wux.1. DESTDIR, when
# given, is put in front of PREFIX (for staging and packaging).
PREFIX ?= /usr/local

# `make install` builds only when dist/wux is missing or older than a
# source, and installs with tools/install.sh, which keeps no manifest: after
# `make && sudo make install` the tree holds no file of root's, and
# `make install PREFIX="$HOME/.local"` by the user still works. Beside
# bin/wux it installs the user's scripts of scripts/ (wux-preview,
# wux-nightly) and their manual pages.
INSTALL_SOURCES := CMakeLists.txt cmake common outbound run platform
install:
	@if [ ! -x dist/wux ] || [ -n "$$(find $(INSTALL_SOURCES) -newer dist/wux -print -quit)" ]; then \
	   $(MAKE) all >/dev/null; fi
	tools/install.sh install dist/wux "$(PREFIX)" "$(DESTDIR)"

# `make install` strips already; the old name stays.
install-strip: install

# Removes exactly the files `make install` puts there, for the same PREFIX
# and DESTDIR.
uninstall:
	tools/install.sh uninstall - "$(PREFIX)" "$(DESTDIR)"

# ---- releasing -----------------------------------------------------------

# The version the banner shows, and the packages carry (build/product.mk).
VERSION := $(WUX_VERSION)

# Every time stamp a release holds is the time of the commit it is built
# from (outside git, that of CMakeLists.txt), so that two builds of one
# commit are the same bytes.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || stat -c %Y CMakeLists.txt)
export SOURCE_DATE_EPOCH

# The Unix program as the packages ship it: the distribution's hardening
# flags (all of them: PIE, bindnow, fortify, stack protector), source paths
# written relative to the tree.
RELEASE_BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
RELEASE_CXXFLAGS := $(shell $(RELEASE_BUILDFLAGS) CPPFLAGS 2>/dev/null) $(shell $(RELEASE_BUILDFLAGS) CXXFLAGS 2>/dev/null) -ffile-prefix-map=$(CURDIR)=.
RELEASE_LDFLAGS := $(shell $(RELEASE_BUILDFLAGS) LDFLAGS 2>/dev/null)
# Where dpkg-buildflags is missing (`make` on another distribution), the
# same kinds of flags by hand, so that dist/wux is never an unoptimised
# build.
ifeq ($(shell command -v dpkg-buildflags 2>/dev/null),)
RELEASE_CXXFLAGS := -O2 -g -fstack-protector-strong -fstack-clash-protection -D_FORTIFY_SOURCE=2 \
  -fPIE -ffile-prefix-map=$(CURDIR)=.
RELEASE_LDFLAGS := -pie -Wl,-z,relro -Wl,-z,now
endif
RELEASE_PROGRAM := build/unix-release/dist/wux

release-unix:
	@cmake --preset unix-release -DCMAKE_CXX_FLAGS="$(RELEASE_CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(RELEASE_LDFLAGS)" >/dev/null
	@mkdir -p dist
	@cmake --build --preset unix-release -j --target wux >build/unix-release/build.log \
	  || { cat build/unix-release/build.log; exit 1; }

# The Unix packages: dist/wux_VERSION_ARCH.deb and the binary archive
# dist/wux-VERSION-linux-x86_64-glibcX.Y.tar.gz, named for the oldest glibc
# the program runs on.
# Each is put in place whole (tools/put-in-place.sh), and only the packages
# of other names (another version or glibc) are removed, so that a check or
# an install reading dist/ beside a build never finds a package missing.
packages: release-unix
	@command -v dpkg-shlibdeps >/dev/null || { echo "make packages needs dpkg-dev (dpkg-shlibdeps): apt install dpkg-dev"; exit 1; }
	mkdir -p dist
	deb=dist/wux_$(VERSION)_$$(dpkg --print-architecture).deb; \
	tarball=dist/wux-$(VERSION)-linux-$$(uname -m)-glibc$$(tools/glibc-floor.sh $(RELEASE_PROGRAM)).tar.gz; \
	tools/make-deb.sh $(RELEASE_PROGRAM) $(VERSION) "$$deb" && \
	tools/make-tarball.sh $(RELEASE_PROGRAM) "$$tarball" && \
	tools/remove-others.sh "$$deb $$tarball" dist/wux_*.deb dist/wux-*-linux-*.tar.gz

# Every artefact into dist/, and their checksums; fails when any of them
# cannot be built. The texts of the zips are DOS text (CR LF), made by the
# Windows and the MS-DOS builds (build/windows/release, build/dos/release).
WIN_ZIP := wux-$(VERSION)-windows.zip
DOS_ZIP := $(WUX_DOS_ZIP)
WIN_TEXT := build/windows/release
DOS_TEXT := build/dos/release
SHIPPED = wux wux.exe wux32.exe WUX.COM wux_$(VERSION)_*.deb wux-$(VERSION)-linux-*.tar.gz \
          $(WIN_ZIP) $(DOS_ZIP)

dist: all packages dos win win32
	tools/check-crlf.sh dist/wux-windows.txt dist/WUX.TXT $(WIN_TEXT)/* $(DOS_TEXT)/*
	tools/make-zip.sh dist/$(WIN_ZIP) dist/wux.exe dist/wux32.exe dist/wux-windows.txt \
	  $(WIN_TEXT)/README.TXT $(WIN_TEXT)/LICENSE.TXT $(WIN_TEXT)/wux-preview.bat $(WIN_TEXT)/wux-nightly.bat
	tools/make-zip.sh --dos dist/$(DOS_ZIP) dist/WUX.COM dist/WUX.TXT \
	  $(DOS_TEXT)/FILE_ID.DIZ $(DOS_TEXT)/LICENSE.TXT $(DOS_TEXT)/WUXNIGHT.BAT
	tools/remove-others.sh "dist/$(WIN_ZIP) dist/$(DOS_ZIP)" \
	  dist/wux-windows.zip dist/WUXDOS.ZIP dist/wux-*-windows.zip dist/WUX[0-9]*.ZIP
	cd dist && sha256sum $(SHIPPED) >../build/SHA256SUMS
	tools/put-in-place.sh build/SHA256SUMS dist/SHA256SUMS
	@echo "dist/:" && cd dist && ls -l $(SHIPPED) SHA256SUMS

# ---- the benchmark -------------------------------------------------------

# dist/wux against the floor program on synthetic outbounds of growing size.
# `make bench` runs it in full and rewrites BENCHMARKS.md and its plot;
# BENCH_SIZES picks the sizes and BENCH_REPS the timed runs per size, e.g.
# `make bench BENCH_SIZES="1000 10000" BENCH_REPS=3`. Its tools are targets
# of the Unix build, outside `make`: build/unix/bench/floor, outbound_gen
# and timed_run (bench/CMakeLists.txt). BENCH_EXT4_DIR names a folder on
# ext4 where the sizes of BENCH_EXT4_SIZES are measured again: a loop-mounted
# image with an inode for each of 1,000,000 files and their neighbours (a
# 4 GiB image at mkfs.ext4's default of one inode per 16 KiB has 262,144),
# its tables written at once, so that no zeroing runs beside the timed runs:
#   truncate -s 8G /tmp/ext4.img
#   mkfs.ext4 -q -N 3000000 -E lazy_itable_init=0,lazy_journal_init=0 /tmp/ext4.img
#   mkdir -p /mnt/wux-ext4; mount -o loop /tmp/ext4.img /mnt/wux-ext4
# `make bench-windows` times dist/wux.exe under Wine (BENCH_WINDOWS_SIZES);
# `make bench` runs it first where Wine is installed, and BENCHMARKS.md
# shows it.
BENCH_SIZES ?= 1000 10000 100000 1000000
BENCH_REPS ?= 0
BENCH_EXT4_DIR ?=
BENCH_EXT4_SIZES ?= $(BENCH_SIZES)
BENCH_WINDOWS_SIZES ?= 100,1000,10000
BENCH_WINDOWS_JSON := build/unix/bench/windows.json

bench-tools:
	@cmake --preset unix >/dev/null
	cmake --build --preset unix -j --target floor outbound_gen timed_run

bench-windows: win
	@mkdir -p build/unix/bench
	PYTHONPATH=tests python3 tests/bench/windows_outbound.py --program dist/wux.exe \
	  --sizes "$(BENCH_WINDOWS_SIZES)" --json $(BENCH_WINDOWS_JSON)

bench: all bench-tools
	if command -v wine >/dev/null; then $(MAKE) bench-windows; else rm -f $(BENCH_WINDOWS_JSON); fi
	python3 bench/run_bench.py --sizes "$(BENCH_SIZES)" --reps $(BENCH_REPS) \
	  $(if $(BENCH_EXT4_DIR),--ext4-dir "$(BENCH_EXT4_DIR)" --ext4-sizes "$(BENCH_EXT4_SIZES)") \
	  --windows-figures $(BENCH_WINDOWS_JSON) --json build/unix/bench/results.json \
	  --markdown BENCHMARKS.md --plot bench/time-per-file.png
