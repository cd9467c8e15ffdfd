#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Hostile input against a build of wux, for what the scenario table cannot
lay out: an 8 MiB flow line, binary junk, bytes of 0x80 and above in host
names, arguments of several KiB, links renamed by a restore.

    run_hostile.py --program dist/wux [--wrapper "valgrind -q"] [-v]

Every test also checks that the run ends with status 0, writes nothing to
standard error and leaves everything outside the outbound as it was.
"""
import argparse
import os
import random
import shlex
import shutil
import stat
import sys
import tempfile
import unittest

from wuxtest import flow_model, product

PROGRAM = None
WRAPPER = []
BANNER = product.BANNER
MIB = 1024 * 1024


def snapshot(folder):
    """{name: bytes or kind} of every entry below `folder`, links not followed."""
    found = {}
    for dirpath, dirnames, filenames in os.walk(folder):
        for name in dirnames + filenames:
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, folder).encode("utf-8", "surrogateescape")
            st = os.lstat(path)
            if stat.S_ISLNK(st.st_mode):
                found[rel] = b"-> " + os.fsencode(os.readlink(path))
            elif stat.S_ISREG(st.st_mode):
                with open(path, "rb") as f:
                    found[rel] = f.read()
            else:
                found[rel] = stat.filemode(st.st_mode)[0]
    return found


class Outbound(unittest.TestCase):
    """A scratch drive root with the outbound OUT in it."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="wux-hostile-")
        self.out = os.path.join(self.root, "OUT")
        os.mkdir(self.out)
        # What the run writes, kept apart from the drive root.
        self.io = tempfile.mkdtemp(prefix="wux-hostile-io-")

    def tearDown(self):
        for dirpath, dirnames, filenames in os.walk(self.root):
            os.chmod(dirpath, 0o700)
        shutil.rmtree(self.root)
        shutil.rmtree(self.io)

    def put(self, name, data=None, folder=None):
        name = os.fsencode(name)
        path = os.path.join(os.fsencode(folder or self.out), name)
        with open(path, "wb") as f:
            f.write(name if data is None else data)
        return path

    def run_wux(self, args, measure=False):
        """Runs the program from the drive root; returns (output, peak RSS in
        KiB when `measure` and no wrapper is used, else None)."""
        outside_before = {k: v for k, v in snapshot(self.root).items() if not k.startswith(b"OUT")}
        out_path = os.path.join(self.io, "stdout")
        err_path = os.path.join(self.io, "stderr")
        rss_path = os.path.join(self.io, "rss")
        argv = WRAPPER + [PROGRAM] + list(args)
        measure = measure and not WRAPPER
        if measure:
            # /usr/bin/time is small; a child of this process would start
            # with the interpreter's peak.
            argv = ["/usr/bin/time", "-f", "%M", "-o", rss_path] + argv
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            pid = os.posix_spawn(argv[0] if os.path.isabs(argv[0]) else shutil.which(argv[0]), argv,
                                 os.environ, file_actions=[
                                     (os.POSIX_SPAWN_DUP2, out.fileno(), 1),
                                     (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
            _, status = os.waitpid(pid, 0)
        with open(out_path, "rb") as f:
            output = f.read()
        with open(err_path, "rb") as f:
            errors = f.read()
        os.remove(out_path)
        os.remove(err_path)
        self.assertEqual(os.waitstatus_to_exitcode(status), 0, errors[-2000:])
        self.assertEqual(errors, b"")
        outside_after = {k: v for k, v in snapshot(self.root).items() if not k.startswith(b"OUT")}
        self.assertEqual(outside_after, outside_before, "something outside the outbound changed")
        peak_kib = None
        if measure:
            with open(rss_path) as f:
                peak_kib = int(f.read().split()[-1])
            os.remove(rss_path)
        return output, peak_kib

    def report(self, arg, names):
        """The report lines for `names`, as a set."""
        prefix = flow_model.upper(os.fsencode(arg)) + b"\\"
        return {prefix + n + b" still in outbound" for n in names}

    def report_lines(self, output):
        self.assertTrue(output.startswith(BANNER), output[:200])
        return set(output[len(BANNER):].split(b"\r\n")) - {b""}

    def entries(self):
        return snapshot(self.out)


class LongLines(Outbound):
    def test_an_8_mib_line_keeps_memory_bounded_deletes_nothing_and_the_next_line_is_read(self):
        # A line longer than the string space is not seen whole: its rest may
        # name any file, so nothing is deleted. The reading goes on behind it,
        # which shows in the held file an earlier run left (00A1FF09.WU_): only
        # a run that met a .WUX mention restores it, and in most cases the
        # mentions stand only behind the long line.
        everything = {b"00A1FF02.WUX", b"00A1FF03.WUX", b"00A1FF04.WUX"}
        cases = [
            # (flow files, named files, every unnamed one deleted); the long
            # lines have no CR in them
            ({"A.CLO": b"x" * (8 * MIB) + b"\r\n00A1FF03.WUX\r\n"}, [b"00A1FF03.WUX"], False),
            ({"A.CLO": b"y" * (8 * MIB) + b"\r00A1FF03.WUX"}, [b"00A1FF03.WUX"], False),
            ({"A.CLO": b"\n" * (8 * MIB), "B.CLO": b"^00A1FF02.WUX\r\n"}, [b"00A1FF02.WUX"], False),
            ({"A.CLO": b"\x00" * (8 * MIB), "B.CLO": b"00A1FF03.WUX"}, [b"00A1FF03.WUX"], False),
            # A mention in the part of a long line that is kept names its
            # file like any other line; the rest still leaves doubt.
            ({"A.CLO": b"00A1FF02.WUX" + b"x" * (8 * MIB) + b"\r\n00A1FF03.WUX\r\n"},
             [b"00A1FF02.WUX", b"00A1FF03.WUX"], False),
            ({"A.CLO": b"^00A1FF02.WUX" + b"\x00" * (8 * MIB), "B.CLO": b"00A1FF03.WUX"},
             [b"00A1FF02.WUX", b"00A1FF03.WUX"], False),
            # Far below the string space a long line is seen whole.
            ({"A.CLO": b"x" * 30000 + b"00A1FF02.WUX\r\n" + b"y" * 30000}, [b"00A1FF02.WUX"], True),
        ]
        for flows, named, swept in cases:
            with self.subTest(flows=sorted(flows), named=named):
                self.tearDown()
                self.setUp()
                for name in everything:
                    self.put(name)
                self.put("00A1FF09.WU_")
                for name, data in flows.items():
                    self.put(name, data)
                output, peak_kib = self.run_wux([self.out], measure=True)
                left = {n for n in self.entries() if n.endswith(b".WUX")}
                self.assertEqual(self.report_lines(output), self.report(self.out, left))
                self.assertFalse([n for n in self.entries() if n.endswith(b".WU_")])
                self.assertEqual(left, (set(named) if swept else everything) | {b"00A1FF09.WUX"})
                if peak_kib is not None:
                    # Unbounded growth would be a fault; the bound is generous.
                    self.assertLess(peak_kib, 16 * 1024, "peak RSS in KiB")


class Junk(Outbound):
    def test_binary_junk_flow_files_keep_exactly_what_they_name(self):
        seed = int(os.environ.get("WUX_HOSTILE_SEED", "1"))
        rng = random.Random(seed)
        for round_ in range(5):
            with self.subTest(seed=seed, round=round_):
                self.tearDown()
                self.setUp()
                flows = []
                for i in range(3):
                    junk = bytearray(rng.randbytes(rng.randrange(1, 200_000)))
                    for _ in range(rng.randrange(0, 30)):
                        at = rng.randrange(len(junk))
                        junk[at:at] = rng.choice([b"\r", b"\r\n", b"\n", b".WUX"]) + \
                            b"%08X.WUX" % rng.randrange(64) + rng.choice([b"\r\n", b"\r", b""])
                    flows.append(bytes(junk))
                    self.put(f"JUNK{i}.CLO", bytes(junk))
                files = {b"%08X.WUX" % n for n in range(64)}
                for name in files:
                    self.put(name, b"mail " + name)
                named, _ = flow_model.named(flows)
                output, _ = self.run_wux([self.out])
                left = {n for n in self.entries() if n.endswith(b".WUX")}
                self.assertEqual(left, files & named, f"seed {seed}")
                self.assertEqual(self.report_lines(output), self.report(self.out, left))
                for name in left:
                    self.assertEqual(self.entries()[name], b"mail " + name)


class HighBytes(Outbound):
    def test_bytes_of_0x80_and_above_in_names_and_lines(self):
        # Eight-byte bases; only a to z have another case, so 0xC9 is not
        # 0xE9 upper-cased.
        named = [b"\xe900A1F02.WUX", b"\xc3\xa9A1FF04.WUX", b"\xff\xfe\x80\x9b0000.WUX"]
        unnamed = [b"\xe9A1FF03.WUX", b"\xc900A1F02.WUX"]
        for name in named + unnamed:
            self.put(name)
        self.put("A.CLO", b"".join(b"^" + n + b"\r\n" for n in named))
        output, _ = self.run_wux([self.out])
        self.assertEqual(self.report_lines(output), self.report(self.out, named))
        self.assertEqual({n for n in self.entries() if n.endswith(b".WUX")}, set(named))


class LongArguments(Outbound):
    def test_arguments_of_several_kib(self):
        """An argument that names the outbound by a path of any length never
        loses a named file; one too long for a name does nothing."""
        limit = os.pathconf(self.out, "PC_PATH_MAX")
        lengths = list(range(limit - 30, limit + 3)) + [8 * 1024, 40 * 1024, 120 * 1024]
        for length in lengths:
            with self.subTest(length=length):
                self.tearDown()
                self.setUp()
                self.put("00A1FF02.WUX")
                self.put("00A1FF03.WUX")
                self.put("00A1FF09.WU_")
                self.put("A.CLO", b"00A1FF02.WUX\r\n")
                before = self.entries()
                pad = length - len(self.out)
                arg = "/" + "./" * (pad // 2) + "/" * (pad % 2) + self.out[1:]
                self.assertEqual(len(arg), length)
                output, _ = self.run_wux([arg])
                after = self.entries()
                self.assertEqual(after.get(b"00A1FF02.WUX"), b"00A1FF02.WUX", "the named file")
                self.assertNotIn(b"00A1FF02.WU_", after)
                reported = self.report_lines(output)
                if length + len("\\*.WUX") >= limit:
                    self.assertEqual(reported, {b"Nothing to process"})
                    self.assertEqual(after, before)
                elif length + len("\\00A1FF02.WUX") < limit:
                    left = [b"00A1FF02.WUX", b"00A1FF09.WUX"]
                    self.assertEqual(reported, self.report(arg, left))
                    self.assertEqual(sorted(n for n in after if n.endswith(b".WUX")), sorted(left))
                else:
                    # The folder is found, a file name in it is too long to
                    # be held: nothing is deleted.
                    self.assertEqual(set(after) - {b"00A1FF09.WU_"}, set(before) - {b"00A1FF09.WU_"})

    def test_many_words_make_one_long_path(self):
        self.put("00A1FF02.WUX")
        words = [self.out] + ["x" * 1000] * 10
        output, _ = self.run_wux(words)
        self.assertEqual(self.report_lines(output), {b"Nothing to process"})
        self.assertIn(b"00A1FF02.WUX", self.entries())


class Links(Outbound):
    def test_a_restore_renames_the_link_never_its_target(self):
        self.put("OLD.WUX", b"outside, held by a link", folder=self.root)
        self.put("TARGET.WUX", b"outside, unnamed", folder=self.root)
        self.put("NAMED.WUX", b"outside, named", folder=self.root)
        os.symlink("../OLD.WUX", os.path.join(self.out, "00A1FF07.WU_"))
        os.symlink("../TARGET.WUX", os.path.join(self.out, "00A1FF08.WUX"))
        os.symlink("../NAMED.WUX", os.path.join(self.out, "00a1ff09.wux"))
        # A flow file that is a link to itself cannot be examined, let alone
        # read: it may name anything, so nothing is deleted.
        os.symlink("LOOP.CLO", os.path.join(self.out, "LOOP.CLO"))
        self.put("A.CLO", b"00A1FF09.WUX\r\n")
        output, _ = self.run_wux([self.out])
        self.assertEqual(self.report_lines(output),
                         self.report(self.out, [b"00A1FF07.WUX", b"00A1FF08.WUX", b"00A1FF09.WUX"]))
        self.assertEqual(self.entries(), {
            b"00A1FF07.WUX": b"-> ../OLD.WUX", b"00A1FF08.WUX": b"-> ../TARGET.WUX",
            b"00a1ff09.wux": b"-> ../NAMED.WUX",
            b"LOOP.CLO": b"-> LOOP.CLO", b"A.CLO": b"00A1FF09.WUX\r\n"})


def main():
    global PROGRAM, WRAPPER
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--wrapper", default="", help="words put in front of the program")
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    WRAPPER = shlex.split(args.wrapper)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
