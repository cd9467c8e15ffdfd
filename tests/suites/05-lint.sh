# SPDX-License-Identifier: MIT
# The linters over the tree: shellcheck, at its default severity and with
# .shellcheckrc, on every shell script; pyflakes on every Python file;
# clang-format, with .clang-format, on every C and C++ file; cppcheck, with
# tools/cppcheck-suppressions.txt, on every C++ file. Each runs over every
# file; the suite fails when any finds anything.
set -euo pipefail

# Every file git knows whose name ends in SUFFIX or whose #! line runs
# PROGRAM (scripts/wux-preview, .ci/run), one a line.
files_of() {  # $1: SUFFIX, $2: PROGRAM, as an extended regular expression
  local file first
  git ls-files | while IFS= read -r file; do
    if [[ $file == *"$1" ]]; then echo "$file"; continue; fi
    [ -f "$file" ] || continue
    IFS= read -r first <"$file" || true
    if [[ $first =~ ^'#!'.*[/\ ]($2)([[:space:]]|$) ]]; then echo "$file"; fi
  done
}

status=0
mapfile -t shell_scripts < <(files_of .sh 'sh|bash')
if shellcheck --format=gcc "${shell_scripts[@]}"; then
  echo "shellcheck: ${#shell_scripts[@]} shell scripts, nothing found"
else
  echo "shellcheck: findings above, in ${#shell_scripts[@]} shell scripts"
  status=1
fi
mapfile -t python_files < <(files_of .py 'python3?')
if pyflakes3 "${python_files[@]}"; then
  echo "pyflakes: ${#python_files[@]} Python files, nothing found"
else
  echo "pyflakes: findings above, in ${#python_files[@]} Python files"
  status=1
fi
if ! tools/check-format.sh; then
  echo "clang-format: the files above are not in the tree's format (tools/check-format.sh --diff shows how)"
  status=1
fi
tools/check-cppcheck.sh || status=1
exit "$status"
