#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails when an object of the program above platform/ needs any symbol but
# the DOS services, memcpy and memset: no C++ runtime, no C library.
set -euo pipefail
needed=$(nm -C --undefined-only "$@" | awk 'NF == 2 { print $2 }' | sed 's/(.*//' | sort -u)
bad=$(echo "$needed" | grep -v -E '^(Dos[A-Za-z]+|memcpy|memset|WuxMain)$' || true)
# Symbols defined by another object of the program itself are fine.
defined=$(nm -C --defined-only "$@" | awk 'NF == 3 { print $3 }' | sed 's/(.*//' | sort -u)
bad=$(comm -23 <(echo "$bad" | sort -u) <(echo "$defined") | grep -v '^$' || true)
if [ -n "$bad" ]; then
  echo "the program needs a runtime for: $bad"
  exit 1
fi
echo "freestanding: needs only $(echo "$needed" | grep -c .) platform symbols"
