#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# install.sh install|uninstall PROGRAM PREFIX [DESTDIR]: `make install` and
# `make uninstall`. Installs PROGRAM, stripped, as PREFIX/bin/wux, the
# user's scripts of scripts/ (wux-preview, wux-nightly) beside it, their
# manual pages in PREFIX/share/man/man1, the systemd units wux@.service and
# wux@.timer in PREFIX/lib/systemd/system (disabled), and in
# PREFIX/share/doc/wux the README of an install, the recovery notes, the
# licence and examples/wux.cron (below DESTDIR when given); each names the
# paths of this PREFIX. uninstall removes those files and nothing else. The
# list is fixed here rather than kept in a manifest in the build folder, so
# that an install by root leaves nothing there that a later install by a
# user (PREFIX="$HOME/.local") cannot overwrite.
set -euo pipefail
action=$1 program=$2 prefix=$3 destdir=${4:-}
top=$(cd "$(dirname "$0")/.." && pwd)
root="$destdir$prefix"
scripts=(wux-preview wux-nightly)
units=lib/systemd/system doc=share/doc/wux
files=(bin/wux bin/wux-preview bin/wux-nightly
       share/man/man1/wux.1 share/man/man1/wux-preview.1 share/man/man1/wux-nightly.1
       "$units/wux@.service" "$units/wux@.timer"
       "$doc/README.md" "$doc/recovery.md" "$doc/LICENSE" "$doc/examples/wux.cron")
placed() { "$top/tools/release/placed.sh" "$prefix" LICENSE "$1"; }

case "$action" in
  install)
    [ -x "$program" ] || { echo "install.sh: no program $program" >&2; exit 1; }
    install -d -m 0755 "$root/bin" "$root/share/man/man1" "$root/$units" "$root/$doc/examples"
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    "$top/tools/strip-program.sh" "$program" "$scratch/wux"
    install -m 0755 "$scratch/wux" "$root/bin/wux"
    # Each text as this PREFIX has it, installed with its mode.
    put() {  # MODE SOURCE TARGET
      placed "$top/$2" >"$scratch/text"
      install -m "$1" "$scratch/text" "$root/$3"
    }
    for script in "${scripts[@]}"; do
      put 0755 "scripts/$script" "bin/$script"
      put 0644 "scripts/$script.1" "share/man/man1/$script.1"
    done
    put 0644 run/wux.1 share/man/man1/wux.1
    put 0644 "scripts/wux@.service" "$units/wux@.service"
    put 0644 "scripts/wux@.timer" "$units/wux@.timer"
    put 0644 tools/release/unix-readme.md "$doc/README.md"
    put 0644 docs/recovery.md "$doc/recovery.md"
    put 0644 LICENSE "$doc/LICENSE"
    put 0644 examples/nightly/wux.cron "$doc/examples/wux.cron"
    for f in "${files[@]}"; do echo "-- Installing: $root/$f"; done ;;
  uninstall)
    for f in "${files[@]}"; do
      if [ -e "$root/$f" ] || [ -L "$root/$f" ]; then
        rm -f "$root/$f" && echo "-- Removed: $root/$f"
      fi
    done ;;
  *) echo "usage: install.sh install|uninstall PROGRAM PREFIX [DESTDIR]" >&2; exit 2 ;;
esac
