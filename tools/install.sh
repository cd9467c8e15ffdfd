#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# install.sh install|uninstall PROGRAM PREFIX [DESTDIR]: `make install` and
# `make uninstall`. Installs PROGRAM, stripped, as PREFIX/bin/wux, the
# user's scripts of scripts/ (wux-preview, wux-nightly) beside it, and
# their manual pages in PREFIX/share/man/man1 (below DESTDIR when given);
# uninstall removes those files and nothing else. The list is fixed
# here rather than kept in a manifest in the build folder, so that an
# install by root leaves nothing there that a later install by a user
# (PREFIX="$HOME/.local") cannot overwrite.
set -euo pipefail
action=$1 program=$2 prefix=$3 destdir=${4:-}
top=$(cd "$(dirname "$0")/.." && pwd)
root="$destdir$prefix"
scripts=(wux-preview wux-nightly)
files=(bin/wux bin/wux-preview bin/wux-nightly
       share/man/man1/wux.1 share/man/man1/wux-preview.1 share/man/man1/wux-nightly.1)

case "$action" in
  install)
    [ -x "$program" ] || { echo "install.sh: no program $program" >&2; exit 1; }
    install -d -m 0755 "$root/bin" "$root/share/man/man1"
    stripped=$(mktemp)
    trap 'rm -f "$stripped"' EXIT
    "$top/tools/strip-program.sh" "$program" "$stripped"
    install -m 0755 "$stripped" "$root/bin/wux"
    for script in "${scripts[@]}"; do
      install -m 0755 "$top/scripts/$script" "$root/bin/$script"
      install -m 0644 "$top/scripts/$script.1" "$root/share/man/man1/$script.1"
    done
    install -m 0644 "$top/run/wux.1" "$root/share/man/man1/wux.1"
    for f in "${files[@]}"; do echo "-- Installing: $root/$f"; done ;;
  uninstall)
    for f in "${files[@]}"; do
      if [ -e "$root/$f" ] || [ -L "$root/$f" ]; then
        rm -f "$root/$f" && echo "-- Removed: $root/$f"
      fi
    done ;;
  *) echo "usage: install.sh install|uninstall PROGRAM PREFIX [DESTDIR]" >&2; exit 2 ;;
esac
