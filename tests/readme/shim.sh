#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Stand-ins for the commands of README.md that would change the machine the
# suite runs on. Linked under the name of each command; WUX_README_ROOT is
# the stand-in root, below which everything lands instead.
set -euo pipefail
root=$WUX_README_ROOT
name=$(basename "$0")
case "$name" in
  sudo)
    exec "$@" ;;
  apt | apt-get)
    # `apt install ./FILE.deb`: the package's files, unpacked below the root.
    [ "${1:-}" = install ] || { echo "apt stand-in: only 'install ./FILE.deb'" >&2; exit 2; }
    shift
    for deb in "$@"; do
      case "$deb" in ./*.deb | /*.deb) ;; *) echo "apt stand-in: '$deb' is no local .deb" >&2; exit 2 ;; esac
      dpkg-deb --info "$deb" >/dev/null
      dpkg-deb -x "$deb" "$root"
    done ;;
  make)
    # `make install` without a PREFIX would install into /usr/local.
    args=("$@")
    case " $* " in *" install "* | *" install-strip "*)
      case " $* " in *" PREFIX="*) ;; *) args+=("DESTDIR=$root") ;; esac ;;
    esac
    exec "$WUX_README_MAKE" "${args[@]}" ;;
  man)
    # `man PAGE`: the page is found where it was installed, and renders.
    for dir in "$root/usr/local/share/man" "$root/usr/share/man" "${HOME:-/nonexistent}/.local/share/man"; do
      for page in "$dir/man1/$1.1" "$dir/man1/$1.1.gz"; do
        [ -f "$page" ] || continue
        warnings=$(zcat -f "$page" | groff -man -ww -Tutf8 2>&1 >/dev/null)
        [ -z "$warnings" ] || { echo "$page: $warnings" >&2; exit 1; }
        exit 0
      done
    done
    echo "No manual entry for $1" >&2; exit 16 ;;
  crontab)
    table="$root/var/spool/cron/crontab"
    case "${1:-}" in
      -l) [ -f "$table" ] || { echo "no crontab for $(id -un)" >&2; exit 1; }; cat "$table" ;;
      -) mkdir -p "$(dirname "$table")"; cat >"$table" ;;
      *) echo "crontab stand-in: only -l and -" >&2; exit 2 ;;
    esac ;;
  systemctl)
    # `systemctl edit UNIT`: the drop-in the README asks for, as a user
    # writes it in the editor; `systemctl enable --now UNIT...`,
    # `daemon-reload`: the units must be in place below the stand-in root
    # (an instance wux@X by its template, installed by a package or make
    # install), a timer's service beside it, and an instance of wux@.service
    # needs the drop-in that names its account.
    units="$root/etc/systemd/system"
    unit_file() {  # UNIT: where it is, or nothing
      local unit=$1 dir
      case "$unit" in *@?*.*) unit=${unit%%@*}@.${unit##*.} ;; esac
      for dir in "$units" "$root/usr/lib/systemd/system" "$root/usr/local/lib/systemd/system"; do
        [ -f "$dir/$unit" ] && { echo "$dir/$unit"; return; }
      done
    }
    case "${1:-}" in
      daemon-reload) ;;
      edit)
        [ -n "$(unit_file "$2")" ] || { echo "Unit $2 not found." >&2; exit 1; }
        mkdir -p "$units/$2.d"
        printf '[Service]\nUser=ftn\n' >"$units/$2.d/override.conf" ;;
      enable)
        shift
        [ "${1:-}" = --now ] && shift
        for unit in "$@"; do
          [ -n "$(unit_file "$unit")" ] || { echo "Unit file $unit does not exist." >&2; exit 1; }
          case "$unit" in *.timer)
            [ -n "$(unit_file "${unit%.timer}.service")" ] || { echo "$unit: no ${unit%.timer}.service" >&2; exit 1; }
            case "$unit" in wux@?*)
              grep -qx 'User=.*' "$units/${unit%.timer}.service.d/override.conf" 2>/dev/null \
                || { echo "$unit: no drop-in names the account of ${unit%.timer}.service" >&2; exit 1; } ;;
            esac ;;
          esac
        done ;;
      *) echo "systemctl stand-in: only daemon-reload, edit UNIT and enable [--now] UNIT" >&2; exit 2 ;;
    esac ;;
  *) echo "no stand-in for $name" >&2; exit 2 ;;
esac
