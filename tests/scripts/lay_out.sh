# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2154
# Sourced by unix_scripts.sh and windows_scripts.sh, which set $top (the top
# of the repository) and $scratch (their scratch folder).
#
# lay_out FOLDER STEPS...: the sample outbound in FOLDER, then each step:
#   -NAME      remove NAME            +NAME       an empty file NAME
#   ro:NAME    clear NAME's write bits held:BASE  BASE.WUX renamed to BASE.WU_
#   twin:BASE  BASE.WUX copied to BASE.WU_
#   clo:NAME=LINE   a flow file NAME of that one line, CR LF
#   cr:NAME=LINE,LINE...   a flow file NAME of those lines, each ended by a lone CR
#   link:NAME  NAME a symbolic link to the file $scratch/outside
#   nobody     the folder and its files owned by nobody (65534)
#   noread:NAME    clear NAME's read bits
#   mode:MODE:NAME chmod MODE NAME (.. is the folder's parent)
#   old:NAME   NAME (made when missing) last written two hours ago
lay_out() {
  local folder=$1 step lines; shift
  chmod -R u+rwx "$folder" 2>/dev/null || true
  rm -rf "$folder"
  mkdir -p "$(dirname "$folder")"
  cp -r "$top/examples/outbound" "$folder"
  for step in "$@"; do
    case "$step" in
      -*) rm -f -- "$folder/${step#-}" ;;
      +*) : >"$folder/${step#+}" ;;
      ro:*) chmod a-w "$folder/${step#ro:}" ;;
      held:*) mv "$folder/${step#held:}.WUX" "$folder/${step#held:}.WU_" ;;
      twin:*) cp "$folder/${step#twin:}.WUX" "$folder/${step#twin:}.WU_" ;;
      clo:*) step=${step#clo:}; printf '%s\r\n' "${step#*=}" >"$folder/${step%%=*}" ;;
      cr:*) step=${step#cr:}; IFS=, read -ra lines <<<"${step#*=}"; printf "%s\r" "${lines[@]}" >"$folder/${step%%=*}" ;;
      link:*) echo outside >"$scratch/outside"; ln -s "$scratch/outside" "$folder/${step#link:}" ;;
      nobody) chown -R 65534:65534 "$folder" ;;
      noread:*) chmod a-r "$folder/${step#noread:}" ;;
      mode:*) step=${step#mode:}; chmod "${step%%:*}" "$folder/${step#*:}" ;;
      old:*) touch -d '2 hours ago' "$folder/${step#old:}" ;;
      *) echo "no such step: $step"; exit 2 ;;
    esac
  done
}
