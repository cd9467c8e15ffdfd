#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# placed.sh PREFIX LICENCE FILE [GZ]: FILE as an install under PREFIX ships it,
# on standard output. The tree's texts name the paths of the Debian package
# (/usr/bin/wux-nightly, /usr/share/doc/wux, its copyright file); an
# install elsewhere names its own: PREFIX/bin, PREFIX/share/doc/wux and
# LICENCE, the name of its licence file there. The @PREFIX@, @DOC@, @UNITS@
# and @LICENCE@ of tools/release/unix-readme.md become the same, and @GZ@
# becomes GZ, the suffix of the documents the install compresses.
set -euo pipefail
prefix=$1 licence=$2 file=$3 gz=${4:-}
doc=$prefix/share/doc/wux
sed -e "s|/usr/share/doc/wux/copyright|$doc/$licence|g" \
    -e "s|/usr/share/doc/wux|$doc|g" \
    -e "s|/usr/bin/wux|$prefix/bin/wux|g" \
    -e "s|@PREFIX@|$prefix|g" -e "s|@DOC@|$doc|g" -e "s|@LICENCE@|$licence|g" -e "s|@GZ@|$gz|g" \
    -e "s|@UNITS@|$prefix/lib/systemd/system|g" "$file"
