#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# glibc-floor.sh PROGRAM: the oldest glibc that PROGRAM runs on, such as
# 2.34: the highest GLIBC_ symbol version it asks for.
set -euo pipefail
objdump -T "$1" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/^GLIBC_//' | sort -uV | tail -n 1
