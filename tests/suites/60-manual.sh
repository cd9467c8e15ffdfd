# SPDX-License-Identifier: MIT
# The manual page wux(1): renders without a warning under groff and mandoc,
# and says what the program really prints.
set -euo pipefail
make >/dev/null
page=run/wux.1

warnings=$(groff -man -ww -z "$page" 2>&1) || { echo "groff failed on $page"; exit 1; }
[ -z "$warnings" ] || { echo "groff warns about $page:"; echo "$warnings"; exit 1; }
# mandoc's lint, style messages included: not one message.
lint=$(mandoc -T lint "$page" 2>&1) || { echo "mandoc -T lint fails on $page:"; echo "$lint"; exit 1; }
[ -z "$lint" ] || { echo "mandoc -T lint has messages on $page:"; echo "$lint"; exit 1; }

# The page's sections, in the order a reader expects them.
expected="NAME|SYNOPSIS|DESCRIPTION|OUTPUT|EXIT STATUS|FILES|THE DOS VIEW OF A UNIX FOLDER|NOTES|CAVEATS|EXAMPLES|AUTHORS|COPYRIGHT|SEE ALSO"
sections=$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$page" | paste -sd'|')
[ "$sections" = "$expected" ] || { echo "sections of $page: $sections"; echo "expected:         $expected"; exit 1; }
for caveat in "Line ends" "Letter case" "What stays open" "Limits" "Interrupted runs"; do
  sed -n '/^\.SH CAVEATS/,/^\.SH/p' "$page" | grep -qx "\.SS $caveat" || { echo "$page has no CAVEATS part '$caveat'"; exit 1; }
done
# The first run comes early, in DESCRIPTION.
sed -n '/^\.SH DESCRIPTION/,/^\.SH/p' "$page" | grep -qx '\.SS The first run' || { echo "$page has no part 'The first run' in DESCRIPTION"; exit 1; }

# The licence and its holders, as the project states them.
grep -qx 'Copyright (c) 2026 the wuxsweep developers\.' "$page" || { echo "$page has no copyright line"; exit 1; }
sed -n '/^\.SH COPYRIGHT/,/^\.SH/p' "$page" | grep -q 'MIT licence' || { echo "$page does not name the MIT licence"; exit 1; }
# The licence text itself lives in the package's copyright file.
sed -n '/^\.SH COPYRIGHT/,/^\.SH/p' "$page" | grep -qx '\.IR /usr/share/doc/wux/copyright \.' || { echo "$page does not point at the copyright file"; exit 1; }

# SEE ALSO points at manual pages only, not at files of the sources, which
# the packages do not install.
sed -n '/^\.SH "\{0,1\}SEE ALSO/,$p' "$page" | grep -vE '^\.SH|^\.BR [a-z.]+(\\-[a-z]+)? \([1-8]\),?$' \
  && { echo "SEE ALSO of $page names more than manual pages"; exit 1; }

# The page shows the packaged units enabled for an outbound, and the
# crontab line as examples/nightly/wux.cron has it.
examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH/p' "$page" | sed 's/\\-/-/g')
# shellcheck disable=SC2016 # the commands as the page shows them, not run
for line in 'systemctl edit wux@$(systemd-escape -p /var/spool/ftn/outbound).service' \
            'systemctl enable --now wux@$(systemd-escape -p /var/spool/ftn/outbound).timer'; do
  printf '%s\n' "$examples" | grep -qxF -- "$line" || { echo "$page does not show '$line'"; exit 1; }
done
for seen in wux-preview wux-nightly; do
  sed -n '/^\.SH "\{0,1\}SEE ALSO/,$p' "$page" | grep -qF "${seen/-/\\-} (1)" || { echo "SEE ALSO of $page does not name $seen(1)"; exit 1; }
done
cron=$(grep -v '^#' examples/nightly/wux.cron)
printf '%s\n' "$examples" | grep -qxF -- "$cron" || { echo "$page does not show the crontab line of examples/nightly/wux.cron"; exit 1; }

# The version in the page's title is the project's, which the banner shows.
# shellcheck source=/dev/null  # build/product.env is made by the build, not in the tree
. build/product.env
version=$WUX_VERSION
grep -q "^\.TH WUX 1 [0-9-]* \"wuxsweep $version\"" "$page" || { echo "$page does not name version $version"; exit 1; }

# Every fixed message of the program appears in the page as the program
# prints it. The program's own output is the reference.
rendered=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null | tr -s ' ')
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/out"
banner=$(dist/wux | tr -d '\r' | sed -n 2p)
usage=$(dist/wux | tr -d '\r' | sed -n 4p)
nothing=$(dist/wux "$scratch/out" | tr -d '\r' | sed -n 4p)
: >"$scratch/out/00A1FF02.WUX"
killing=$(dist/wux "$scratch/out" | tr -d '\r' | sed -n 4p)
printf '00A1FF02.WUX\r\n' >"$scratch/out/0001000A.CLO"
: >"$scratch/out/00A1FF02.WUX"
still=$(dist/wux "$scratch/out" | tr -d '\r' | sed -n 4p)
[ "$banner" = "$WUX_BANNER" ] || { echo "banner '$banner' does not show v$version"; exit 1; }
upper=$(printf '%s' "$scratch/out" | LC_ALL=C tr '[:lower:]' '[:upper:]')
check() {  # what the program printed, the same text as the page shows it
  local printed=$1 shown=$2
  printf '%s\n' "$rendered" | grep -qF -- "$shown" || { echo "$page does not show '$shown' (printed: '$printed')"; exit 1; }
}
check "$banner" "$banner"
check "$usage" "$usage"
check "$nothing" "$nothing"
[ "$killing" = "Killing $upper\\*.WUX" ] || { echo "unexpected: $killing"; exit 1; }
check "$killing" "Killing path*.WUX"
[ "$still" = "$upper\\00A1FF02.WUX still in outbound" ] || { echo "unexpected: $still"; exit 1; }
check "$still" "pathNNNNNNNN.WUX still in outbound"
echo "manual page: renders cleanly, shows the program's messages"
