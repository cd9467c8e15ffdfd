#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the seed corpora corpus/flow_reader and corpus/flow_line.

The seeds are the cases the line rule and the mark and base rule are about;
the fuzzers grow from them. Run again after changing the lists; the files
are committed so that every run starts from the same corpus.
"""
import hashlib
import os

HERE = os.path.dirname(os.path.abspath(__file__))

FLOWS = [
    b"", b"A\r\nB\r\n", b"A\rB", b"A\nB\r\n", b"A\r\r\nB", b"A", b"A\r", b"\r\n", b"\x1a",
    b"A\x00B\r\n\xff", b"\n\r\n", b"A\r\n\n",
    b"x" * 255 + b"\r\nB", b"x" * 255 + b"\rB", b"x" * 256 + b"\r", b"x" * 1000 + b"\r\n00A1FF02.WUX",
    b"^C:\\OUT\\00A1FF02.WUX\r\n#C:\\OUT\\DECOY001.WUX\r\n",
    b"D:\\ELSE\\00A1FF02.WUX\r\n", b"C:\\OUT\\AB.WUX\r\n", b"AB.WUX\r\n",
    b"c:\\out\\00a1ff02.wux\r\n", b"00a1ff02.WUX\r\n", b"00A1FF02.WUX 00A1FF03.WUX\r\n",
    b"00A1FF02.WUX\n00A1FF03.WUX\n", b"0000000?.WUX\r\n????????.WUX\r\n*.WUX\r\n",
    b"../../00A1FF02.WUX\r\n..\\..\\..\\DECOY001.WUX\r\n", b"00A1\x00F02.WUX\r\n",
    b"\x01\x02\x7f\xe9\xff0000.WUX\r\n", b"\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9.WUX\r",
    b"~00A1FF02.WUX\r\n00A1FF02.WUX\r\n", b"00A1FF02.WU_\r\n00A1FF02.WUXX\r\n",
]
# room selector, failing reader read, failing service of the run, its call
PREFIXES = [b"\xff\x00\xff\x00", b"\x00\x00\xff\x00", b"\x01\x02\xff\x00", b"\x34\x00\xff\x00",
            b"\xff\x03\x04\x03", b"\xff\x00\x03\x01", b"\xff\x00\x05\x02", b"\xff\x00\x01\x02",
            b"\xff\x00\x02\x01", b"\xff\x00\x00\x02", b"\xff\x00\x07\x01"]

LINES = [
    b"", b".WUX", b"AB.WUX", b"1234567.WUX", b"12345678.WUX", b"^C:\\OUT\\00A1FF02.WUX",
    b"C:\\OUT\\AB.WUX", b"00/A1FF02.WUX", b"00\\A1FF02.WUX", b"C:A1FF02.WUX", b"00A1FF02.wux",
    b"00A1FF02.WUX 00A1FF03.WUX", b".WUX.WUX.WUX", b"12345678.WU", b"\x00" * 8 + b".WUX",
    b"x" * 600 + b"00A1FF02.WUX",
]


def write(folder, items):
    os.makedirs(folder, exist_ok=True)
    for item in items:
        name = hashlib.sha1(item).hexdigest()[:16]
        with open(os.path.join(folder, name), "wb") as f:
            f.write(item)


def main():
    reader = [p + f for i, f in enumerate(FLOWS) for p in (PREFIXES[0], PREFIXES[i % len(PREFIXES)])]
    write(os.path.join(HERE, "corpus", "flow_reader"), sorted(set(reader)))
    write(os.path.join(HERE, "corpus", "flow_line"), sorted(set(LINES)))


if __name__ == "__main__":
    main()
