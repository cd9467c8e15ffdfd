#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# strip-program.sh IN OUT: OUT is the program IN without its symbols and
# without the sections no one runs (.comment, the compiler's version, and
# .note), as Debian's packages ship programs.
set -euo pipefail
strip --strip-all --remove-section=.comment --remove-section=.note -o "$2" "$1"
chmod 0755 "$2"
