# SPDX-License-Identifier: MIT
# Two builds of the commit at HEAD, from two fresh copies of it (git
# archive: also a detached HEAD on no branch) in folders of different names
# and depths, with SOURCE_DATE_EPOCH set from the commit,
# give the same bytes for every file that ships (dist/SHA256SUMS) and for
# SHA256SUMS itself. The second build runs under another umask and time
# zone, which must not show in an archive either. Builds what is committed:
# changes not yet committed are not in the copies.
set -euo pipefail
commit=$(git rev-parse HEAD)
epoch=$(git log -1 --format=%ct "$commit")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "$*"; exit 1; }

build() {  # build FOLDER UMASK TZ
  local folder=$1
  mkdir -p "$folder"
  git archive "$commit" | tar -xf - -C "$folder"
  (cd "$folder" && umask "$2" && TZ=$3 SOURCE_DATE_EPOCH=$epoch make dist >"$folder.log" 2>&1) \
    || { tail -n 30 "$folder.log"; fail "make dist failed in $folder"; }
}

first=$scratch/a/wuxsweep
second=$scratch/second/a-longer-folder/wuxsweep-$commit
build "$first" 022 UTC
build "$second" 002 Pacific/Auckland

shipped=$(awk '{print $2}' "$first/dist/SHA256SUMS")
[ -n "$shipped" ] || fail "the first build's SHA256SUMS lists nothing"
differ=()
for f in $shipped SHA256SUMS; do
  cmp -s "$first/dist/$f" "$second/dist/$f" || differ+=("$f")
done
[ ${#differ[@]} -eq 0 ] || fail "two builds of $commit differ in: ${differ[*]}"
echo "reproducible: two builds of ${commit:0:12} give the same $(wc -w <<<"$shipped") artefacts and SHA256SUMS"
