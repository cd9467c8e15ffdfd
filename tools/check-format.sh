#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-format.sh [FILE...]: fails when clang-format, with the tree's
# .clang-format, would change a C or C++ file, and says how many files and
# lines; with --diff, shows the changes too. Without FILEs, every C and C++
# file git knows. It changes no file: `clang-format -i FILE` does.
set -euo pipefail
cd "$(dirname "$0")/.."
show_diff=false
if [ "${1:-}" = "--diff" ]; then show_diff=true; shift; fi
if [ $# -gt 0 ]; then files=("$@"); else mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.c'); fi
changed_files=0
changed_lines=0
for file in "${files[@]}"; do
  # The lines of the file that the formatted form does not keep as they are.
  lines=$(clang-format --style=file "$file" | diff "$file" - | grep -c '^<' || true)
  [ "$lines" -eq 0 ] && continue
  changed_files=$((changed_files + 1))
  changed_lines=$((changed_lines + lines))
  echo "$file: $lines lines"
  if $show_diff; then clang-format --style=file "$file" | diff -u "$file" - || true; fi
done
echo "clang-format would change $changed_lines lines in $changed_files of ${#files[@]} files"
[ "$changed_files" -eq 0 ]
