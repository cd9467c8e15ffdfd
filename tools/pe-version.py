#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""pe-version.py PROGRAM.exe: the version resource of a Windows program, one
"Key: value" line per string (FileVersion, ProductName, LegalCopyright, ...)
and "Fixed: A.B.C.D" for the numeric file version. Exits 1 when PROGRAM has
no version resource. Reads the resource the way Windows lays it out: a
VS_VERSIONINFO block (UTF-16LE key, 32-bit aligned children) holding
VS_FIXEDFILEINFO and the StringFileInfo tables."""
import struct
import sys

FIXED_SIGNATURE = 0xFEEF04BD


def key_and_value(data, at):
    """One block at offset at: (length, value length, type, key, offset of value)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = at + 6
    while data[end:end + 2] != b"\0\0":
        end += 2
    key = data[at + 6:end].decode("utf-16le")
    value_at = (end + 2 + 3) & ~3
    return length, value_length, kind, key, value_at


def children(data, start, end):
    at = start
    while at + 6 <= end:
        length = struct.unpack_from("<H", data, at)[0]
        if length == 0:
            break
        yield at
        at = (at + length + 3) & ~3


def main():
    data = open(sys.argv[1], "rb").read()
    marker = "VS_VERSION_INFO".encode("utf-16le")
    found = data.find(marker)
    if found < 6:
        print(f"{sys.argv[1]}: no version resource", file=sys.stderr)
        return 1
    top = found - 6
    length, value_length, _, _, value_at = key_and_value(data, top)
    signature, _, ms, ls = struct.unpack_from("<IIII", data, value_at)
    if signature != FIXED_SIGNATURE:
        print(f"{sys.argv[1]}: no VS_FIXEDFILEINFO", file=sys.stderr)
        return 1
    print(f"Fixed: {ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}")
    first_child = (value_at + value_length + 3) & ~3
    for block in children(data, first_child, top + length):
        block_length, _, _, key, block_value = key_and_value(data, block)
        if key != "StringFileInfo":
            continue
        for table in children(data, block_value, block + block_length):
            table_length, _, _, _, strings = key_and_value(data, table)
            for entry in children(data, strings, table + table_length):
                _, chars, _, name, text_at = key_and_value(data, entry)
                text = data[text_at:text_at + 2 * chars].decode("utf-16le").rstrip("\0")
                print(f"{name}: {text}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
