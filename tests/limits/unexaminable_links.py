#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Flow files that are symbolic links the program cannot examine.

    unexaminable_links.py PATH/TO/wux

Only a link whose target does not exist is dangling, and so no entry at all.
A link that cannot be examined for any other reason (its target lies in a
folder the user may not search, or it is a loop) may still be a flow file
that names queued files: the run must not take it for no flow file and
delete what it names. Each case is a row of the table: the flow file's
link, whether it needs a user who cannot search the target's folder, and
whether the run deletes the *.WUX files.

The user case runs wux as an unprivileged user the test creates (useradd,
then setpriv); it is skipped with a message when the test does not run as
root.
"""
import os
import pwd
import shutil
import subprocess
import sys
import tempfile

from wuxtest import summary, verdict

USER = "wuxlimits"
NAMED = "00A1FF02.WUX"
UNNAMED = "00A1FF04.WUX"
FLOW = b"^" + NAMED.encode() + b"\r\n"

# (label, link target relative to OUT, as the unprivileged user?, *.WUX deleted?)
CASES = [
    ("a link into a folder the user cannot search", "../locked/0001000B.CLO", True, False),
    ("a link that leads to itself", "0001000B.CLO", False, False),
    ("a link whose target does not exist", "../gone/0001000B.CLO", False, True),
]


def make_user():
    try:
        return pwd.getpwnam(USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        USER], check=True)
        return pwd.getpwnam(USER)


def main():
    if len(sys.argv) != 2:
        raise SystemExit(f"usage: {sys.argv[0]} PATH/TO/wux")
    program = os.path.abspath(sys.argv[1])
    root = os.geteuid() == 0
    user = make_user() if root else None
    failures = skipped = 0
    scratch = tempfile.mkdtemp(prefix="wux-limits-links-")
    os.chmod(scratch, 0o755)
    try:
        for number, (label, target, as_user, deletes) in enumerate(CASES):
            if as_user and not root:
                print(f"skip {label}: needs root to create a user who cannot search a folder")
                skipped += 1
                continue
            work = os.path.join(scratch, str(number))
            outbound = os.path.join(work, "OUT")
            locked = os.path.join(work, "locked")
            os.makedirs(outbound)
            os.makedirs(locked)
            with open(os.path.join(locked, "0001000B.CLO"), "wb") as f:
                f.write(FLOW)
            os.chmod(locked, 0o700)  # only its owner, root, may search it
            for name in (NAMED, UNNAMED):
                with open(os.path.join(outbound, name), "wb") as f:
                    f.write(name.encode())
            os.symlink(target, os.path.join(outbound, "0001000B.CLO"))
            argv = [program, "OUT"]
            if as_user:
                os.chmod(work, 0o755)
                for path in [outbound] + [os.path.join(outbound, n) for n in (NAMED, UNNAMED)]:
                    os.lchown(path, user.pw_uid, user.pw_gid)
                argv = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}",
                        "--clear-groups"] + argv
            r = subprocess.run(argv, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               timeout=60)
            left = sorted(os.listdir(outbound))
            expected = sorted(["0001000B.CLO"] + ([] if deletes else [NAMED, UNNAMED]))
            problems = []
            if r.returncode != 0 or r.stderr:
                problems.append(f"status {r.returncode}, stderr {r.stderr!r}")
            if left != expected:
                problems.append(f"outbound afterwards {left}, not {expected}")
            failures += verdict(label, problems)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return summary("unexaminable links", len(CASES) - failures - skipped, failures, skipped)


if __name__ == "__main__":
    sys.exit(main())
