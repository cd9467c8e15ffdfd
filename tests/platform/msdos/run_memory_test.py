#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""WUX.COM on machines with little free memory, in DOSBox, in one start of it.

DOSBox always has 640 KiB of conventional memory, so MEMLEFT.COM (next to
WUX.COM's build, tests/platform/msdos/memory_left.cpp) runs each WUX.COM with
a block of exactly the paragraphs asked for. What the program needs is
__memory_paragraphs of the link map (image, zeroed data with the string
space, stack, from offset 0 of the segment): with that much a run works;
with one paragraph less, with 41 KB, or with little more than the image
(the least DOSBox starts it in), it prints the banner and "Not enough memory", touches nothing and ends with
status 0. WUX.TXT's figure covers what the build needs.

What DOSBox cannot show: where the block is shorter than 64 KiB, MS-DOS puts
the stack DOS sets up at the block's top, DOSBox at offset FFFEh whatever the
block; the message is written on that stack either way.

usage: run_memory_test.py WUX.COM WUX.map MEMLEFT.COM WUX.TXT
Prints a closing "N passed, N failed" line."""
import os
import re
import sys
import tempfile

from wuxtest import product, summary, verdict
from wuxtest.drivers import dosbox

NAMED = "0000000N.WUX"
UNNAMED = "0000000U.WUX"
FLOW = ("F.CLO", b"^C:\\OUT\\0000000N.WUX\r\n")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def needed_paragraphs(map_path):
    found = re.search(r"^\s+0x([0-9a-f]+)\s+__memory_paragraphs = ", read(map_path).decode("latin-1"), re.M)
    if not found:
        raise SystemExit(f"{map_path} names no __memory_paragraphs")
    return int(found.group(1), 16)


def documented_bytes(text_path):
    """The free memory WUX.TXT asks for, in bytes, from its "(NN,NNN bytes)"."""
    text = read(text_path).decode("latin-1")
    found = re.search(r"([0-9]+) KB \(([0-9,]+) bytes\) of free memory", text)
    if not found:
        raise SystemExit(f"{text_path} states no free memory as 'NN KB (NN,NNN bytes) of free memory'")
    kilobytes, count = int(found.group(1)), int(found.group(2).replace(",", ""))
    if count != kilobytes * 1024:
        raise SystemExit(f"{text_path}: {kilobytes} KB is not {count} bytes")
    return count


def lay_out(folder):
    os.makedirs(folder)
    for name in (NAMED, UNNAMED):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(name.encode())
    with open(os.path.join(folder, FLOW[0]), "wb") as f:
        f.write(FLOW[1])


def main():
    program, map_path, memleft, text_path = sys.argv[1:5]
    need = needed_paragraphs(map_path)
    image_paragraphs = (0x100 + os.path.getsize(program) + 15) // 16
    checks = []

    stated = documented_bytes(text_path)
    problems = []
    if need * 16 > stated:
        problems.append(f"WUX.COM needs {need * 16} bytes, WUX.TXT asks for {stated}")
    if stated - need * 16 >= 2048:
        problems.append(f"WUX.TXT asks for {stated} bytes, 2 KB more than the {need * 16} WUX.COM needs")
    checks.append(("WUX.TXT asks for the free memory WUX.COM needs", problems))

    # paragraphs of the block, whether the run has enough, what it is
    levels = [(need, True, "exactly what it needs"),
              (need - 1, False, "one paragraph less than it needs"),
              (41 * 64, False, "41 KB"),
              # DOSBox loads a .COM program only with some 256 bytes behind
              # its image, for the stack.
              (image_paragraphs + 16 + 1, False, "little more than its image")]
    with tempfile.TemporaryDirectory() as scratch:
        drive_y = os.path.join(scratch, "y")
        drive_c = os.path.join(scratch, "c")
        home = os.path.join(scratch, "home")
        for folder in (drive_y, drive_c, home):
            os.makedirs(folder)
        for source, name in ((program, "WUX.COM"), (memleft, "MEMLEFT.COM")):
            with open(os.path.join(drive_y, name), "wb") as g:
                g.write(read(source))
        batch = [b"@echo off", f'mount c "{drive_c}"'.encode()]
        for index, _ in enumerate(levels):
            lay_out(os.path.join(drive_c, f"OUT{index}"))
        for index, (paragraphs, _, _) in enumerate(levels):
            batch += [f"y:\\MEMLEFT.COM {paragraphs} y:\\WUX.COM C:\\OUT{index} > y:\\R{index}.TXT".encode(),
                      f"if errorlevel 1 echo failed > y:\\S{index}.TXT".encode()]
        with open(os.path.join(drive_y, "RUN.BAT"), "wb") as f:
            f.write(b"\r\n".join(batch) + b"\r\n")
        dosbox.start(scratch, drive_y, home)

        for index, (paragraphs, enough, what) in enumerate(levels):
            out = f"C:\\OUT{index}"
            output_path = os.path.join(drive_y, f"R{index}.TXT")
            output = read(output_path) if os.path.exists(output_path) else b""
            status_path = os.path.join(drive_y, f"S{index}.TXT")
            left = sorted(os.listdir(os.path.join(drive_c, f"OUT{index}")))
            problems = []
            if enough:
                expected = product.BANNER + f"{out}\\{NAMED} still in outbound\r\n".encode()
                expected_left = sorted([FLOW[0], NAMED])
            else:
                expected = product.BANNER + b"Not enough memory\r\n"
                expected_left = sorted([FLOW[0], NAMED, UNNAMED])
            if output != expected:
                problems.append(f"output {output!r}, expected {expected!r}")
            if left != expected_left:
                problems.append(f"left in the outbound: {left}, expected {expected_left}")
            if dosbox.noted_failure(status_path):
                problems.append("return code not 0")
            does = "runs" if enough else "prints the banner and Not enough memory, touches nothing"
            checks.append((f"{paragraphs} paragraphs ({what}): {does}", problems))

    failed = sum(verdict(what, problems) for what, problems in checks)
    return summary("dos memory", len(checks) - failed, failed)


if __name__ == "__main__":
    sys.exit(main())
