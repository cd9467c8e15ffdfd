#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-cppcheck.sh: runs cppcheck's warning and portability checks over
# every C++ file git knows, and fails on any finding that
# tools/cppcheck-suppressions.txt does not suppress (each with its reason).
# The files of the Unix build are checked with their own flags, from the
# compile database of a Unix build that is configured, not built, in a
# scratch folder; the others (the MS-DOS and Windows layers, the portable
# form of the POSIX layer, the fuzz targets) with the include folder of their
# platform, as their builds' compilers need not be here.
set -euo pipefail
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if ! cmake -S . -B "$scratch/unix" -DWUX_PLATFORM=posix -DCMAKE_EXPORT_COMPILE_COMMANDS=ON \
       -DWUX_DIST_DIR="$scratch/dist" >"$scratch/cmake.log" 2>&1; then
  cat "$scratch/cmake.log"
  exit 1
fi
generated="$scratch/unix/generated"
checks=(--std=c++17 --language=c++ --enable=warning --enable=portability --library=posix --library=googletest
        --suppressions-list=tools/cppcheck-suppressions.txt --error-exitcode=1 -q -j "$(nproc)")

# Every C++ file git knows that the Unix build does not compile, one a line.
database_files() {
  python3 -c 'import json, os, sys
for entry in json.load(open(sys.argv[1])):
    print(os.path.relpath(os.path.join(entry["directory"], entry["file"])))' \
    "$scratch/unix/compile_commands.json"
}
mapfile -t others < <(git ls-files '*.cpp' | grep -vxF -f <(database_files))
msdos=() win32=() posix=()
for file in "${others[@]}"; do
  case $file in
    *msdos*) msdos+=("$file") ;;
    *win32* | *wine*) win32+=("$file") ;;
    *) posix+=("$file") ;;
  esac
done

status=0
cppcheck "${checks[@]}" --project="$scratch/unix/compile_commands.json" || status=1
if [ ${#msdos[@]} -gt 0 ]; then
  cppcheck "${checks[@]}" -I platform/msdos -I "$generated" "${msdos[@]}" || status=1
fi
if [ ${#win32[@]} -gt 0 ]; then
  cppcheck "${checks[@]}" --library=windows -DWIN32_LEAN_AND_MEAN -DNOMINMAX -I platform/win32 \
    -I "$generated" "${win32[@]}" || status=1
fi
if [ ${#posix[@]} -gt 0 ]; then
  cppcheck "${checks[@]}" -I platform/posix -I "$generated" "${posix[@]}" || status=1
fi
total=$(git ls-files '*.cpp' | wc -l)
if [ "$status" -eq 0 ]; then
  echo "cppcheck: $total C++ files, nothing found"
else
  echo "cppcheck: findings above, in $total C++ files"
fi
exit "$status"
