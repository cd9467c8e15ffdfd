#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks that the tools the suites need work, not only that packages of
# those names are installed (tests/install-deps.sh runs it after installing):
#   - the mingw-w64 cross compilers build a 64-bit and a 32-bit program, and
#     Wine starts both in one fresh prefix: the package wine is satisfied by
#     either of its loaders alone, so it can be installed without the other;
#   - g++ -m16 and ld make a .COM program, and DOSBox runs it headless,
#     started by tests/wuxtest/drivers/dosbox.py as the suites start it;
#   - strace traces a program and injects a failure into one of its calls,
#     which a container may forbid whatever is installed.
# Everything else the suites use comes from a package that either is there
# or is not. Prints one line: what works, or (on standard error) what does
# not and why, and then ends with status 1.
#
# It takes seconds (most of them Wine making its prefix) and leaves nothing
# behind: the prefix, and what Wine and DOSBox write to $HOME, live in a
# scratch folder that is removed at the end.
set -euo pipefail
tests=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wux-tools-XXXXXX")
export HOME=$scratch/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all
# No Mono or Gecko installer and no menu entries: a bare prefix, as the suites make.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
wine=$(command -v wine || command -v wine64 || true)
cleanup() {
  if [ -n "$wine" ] && [ -d "$WINEPREFIX" ]; then
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
mkdir "$HOME"
cd "$scratch"

broken=()
# fail TEXT [LOG]: notes what does not work, with the last line the failed
# command printed to LOG, which mostly says why.
fail() {
  local last=""
  [ -s "${2:-}" ] && last=$(tr -d '\r' <"$2" | { grep -v '^[[:space:]]*$' || true; } | tail -n 1 | cut -c1-160)
  broken+=("$1${last:+: $last}")
}

# A 64-bit program first: it is the first start that makes the prefix, and
# only with the 64-bit loader is it one that runs both kinds.
cat >hello.cpp <<'EOF'
#include <cstdio>
int main() { std::printf("started %u-bit\n", unsigned(sizeof(void *) * 8)); }
EOF
windows() {  # BITS COMPILER COMPILER-PACKAGE LOADER-PACKAGE
  local bits=$1 compiler=$2 compiler_package=$3 loader_package=$4
  local program=hello$bits.exe log=windows$bits.log
  if ! command -v "$compiler" >/dev/null; then
    fail "no $compiler command (package $compiler_package)"
  elif ! "$compiler" -static -o "$program" hello.cpp >"$log" 2>&1; then
    fail "$compiler builds no program (package $compiler_package)" "$log"
  elif [ -z "$wine" ]; then
    return 0  # noted once, below
  elif ! { timeout 300 "$wine" "$program" >"$log" 2>&1 && grep -q "started $bits-bit" "$log"; }; then
    fail "Wine starts no $bits-bit program (package $loader_package)" "$log"
  fi
}
[ -n "$wine" ] || fail "no wine command (package wine)"
windows 64 x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix wine64
windows 32 i686-w64-mingw32-g++-posix g++-mingw-w64-i686-posix wine32:i386

# The DOS build's way: 16-bit code from g++, linked by ld into a flat image
# loaded at 100h. The program prints through INT 21h and ends.
mkdir dos
cat >hello_dos.cpp <<'EOF'
extern "C" void start() {
  static const char text[] = "started in DOS\r\n$";
  asm volatile("int $0x21" : : "a"(0x0900), "d"(text));
  asm volatile("int $0x21" : : "a"(0x4c00));
}
EOF
cat >com.ld <<'EOF'
OUTPUT_FORMAT(binary)
ENTRY(start)
SECTIONS {
  . = 0x100;
  .text : { *(.text*) *(.rodata*) }
  /DISCARD/ : { *(.note*) *(.comment) *(.eh_frame*) }
}
EOF
if ! { g++ -m16 -march=i386 -Os -ffreestanding -fno-pic -fno-asynchronous-unwind-tables \
         -c -o hello_dos.o hello_dos.cpp \
       && ld -m elf_i386 -nostdlib -T com.ld -o dos/HELLO.COM hello_dos.o; } >dos.log 2>&1; then
  fail "g++ -m16 and ld make no DOS program (packages g++ and binutils)" dos.log
elif ! command -v dosbox >/dev/null; then
  fail "no dosbox command (package dosbox)"
else
  printf 'HELLO.COM > OUT.TXT\r\n' >dos/RUN.BAT
  PYTHONPATH=$tests python3 - "$scratch" "$scratch/dos" "$HOME" >dosbox.log 2>&1 <<'EOF' || true
import sys
from wuxtest.drivers import dosbox
run = dosbox.start(sys.argv[1], sys.argv[2], sys.argv[3], log=True)
sys.stdout.write(run.stdout.decode("latin-1", "replace"))
EOF
  # DOSBox names the file it creates as it likes its case.
  output=$(find dos -maxdepth 1 -iname OUT.TXT -exec cat {} +)
  [[ $output == *"started in DOS"* ]] \
    || fail "DOSBox runs no program headless (package dosbox)" dosbox.log
fi

# The robustness suites make calls fail by strace's injection: the removal
# must fail, the file stay, and the trace show the injected error.
: >victim
if ! command -v strace >/dev/null; then
  fail "no strace command (package strace)"
else
  strace -qq -o trace -e trace=unlink,unlinkat -e inject=unlink,unlinkat:error=EACCES \
    rm victim >strace.log 2>&1 || true
  if [ ! -e victim ] || ! grep -qs 'EACCES.*(INJECTED)' trace; then
    fail "strace cannot trace or inject (package strace, and ptrace allowed)" strace.log
  fi
fi

if [ ${#broken[@]} -gt 0 ]; then
  line=${broken[0]}
  for problem in "${broken[@]:1}"; do line+="; $problem"; done
  echo "tools the suites need do not work: $line" >&2
  exit 1
fi
echo "tools the suites need work: Wine (64- and 32-bit programs), the mingw-w64 cross compilers, g++ -m16, DOSBox headless, strace"
