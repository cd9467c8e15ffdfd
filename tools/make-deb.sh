#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# make-deb.sh PROGRAM VERSION OUT.deb: the Debian package of wux, built with
# dpkg-deb rather than CPack so that every byte is ours to fix: /usr/bin/wux
# (PROGRAM, stripped) and the user's scripts of scripts/ beside it, their
# manual pages, the systemd units wux@.service and wux@.timer in
# /usr/lib/systemd/system (disabled: the package has no maintainer scripts)
# and, in /usr/share/doc/wux, the machine-readable copyright, the
# changelog, the README of an install (tools/release/unix-readme.md) and
# the recovery notes (compressed, as Debian's policy asks of documents
# above 4 KiB and of every changelog) and, in examples/, the cron line.
# No lintian override: the package passes as it is. Owners root,
# modes 0755/0644, times and the dates of the manual pages and the
# changelog SOURCE_DATE_EPOCH: two builds of one commit give the same package.
set -euo pipefail
program=$1 version=$2 out=$3
top=$(cd "$(dirname "$0")/.." && pwd)
: "${SOURCE_DATE_EPOCH:?make-deb.sh needs SOURCE_DATE_EPOCH (the commit time)}"
export SOURCE_DATE_EPOCH
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
doc=$root/usr/share/doc/wux

man=$root/usr/share/man/man1
units=$root/usr/lib/systemd/system
install -d -m 0755 "$root/DEBIAN" "$root/usr/bin" "$man" "$doc/examples" "$units"
"$top/tools/strip-program.sh" "$program" "$root/usr/bin/wux"
install -m 0755 "$top/scripts/wux-preview" "$top/scripts/wux-nightly" "$root/usr/bin/"
# The manual pages and the changelog dated SOURCE_DATE_EPOCH (the tree's
# copies keep the date they were written on).
for page in run/wux.1 scripts/wux-preview.1 scripts/wux-nightly.1; do
  "$top/tools/release/dated.sh" man "$top/$page" >"$scratch/$(basename "$page")"
  gzip -9n <"$scratch/$(basename "$page")" >"$man/$(basename "$page").gz"
done
install -m 0644 "$top/tools/release/debian-copyright" "$doc/copyright"
"$top/tools/release/dated.sh" changelog "$top/tools/release/debian-changelog" >"$scratch/changelog"
gzip -9n <"$scratch/changelog" >"$doc/changelog.gz"
"$top/tools/release/placed.sh" /usr copyright "$top/tools/release/unix-readme.md" .gz >"$doc/README.md"
chmod 0644 "$doc/README.md"
gzip -9n <"$top/docs/recovery.md" >"$doc/recovery.md.gz"
install -m 0644 "$top/examples/nightly/wux.cron" "$doc/examples/"
install -m 0644 "$top/scripts/wux@.service" "$top/scripts/wux@.timer" "$units/"
chmod 0644 "$man"/*.gz "$doc"/*.gz

changelog_version=$(sed -nE '1s/^wux \(([^)]+)\).*/\1/p' "$top/tools/release/debian-changelog")
[ "$changelog_version" = "$version" ] \
  || { echo "make-deb.sh: tools/release/debian-changelog is for $changelog_version, not $version" >&2; exit 1; }

# The libraries the program links, as dpkg-shlibdeps finds them; it wants a
# source package's control file beside it.
mkdir -p "$scratch/src/debian"
printf 'Source: wux\n\nPackage: wux\nArchitecture: any\n' >"$scratch/src/debian/control"
depends=$(cd "$scratch/src" && dpkg-shlibdeps -O "$root/usr/bin/wux" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

installed_size=$(du -sk --exclude=DEBIAN --apparent-size "$root" | cut -f1)
{
  echo "Package: wux"
  echo "Version: $version"
  echo "Architecture: $(dpkg --print-architecture)"
  echo "Maintainer: wuxsweep developers <wuxsweep@example.org>"
  echo "Installed-Size: $installed_size"
  echo "Depends: $depends"
  echo "Section: utils"
  echo "Priority: optional"
  echo "Description: $(cat "$top/tools/release/debian-description")"
} >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

dpkg-deb --root-owner-group -Zxz --build "$root" "$scratch/wux.deb" >/dev/null
"$top/tools/put-in-place.sh" "$scratch/wux.deb" "$out"
