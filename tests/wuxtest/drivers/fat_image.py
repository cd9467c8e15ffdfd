# SPDX-License-Identifier: MIT
"""A FAT floppy image made and read back with mtools, for DOSBox's `imgmount`.

On a mounted host folder DOSBox sorts search results and shows no read-only,
hidden or system attribute; on a FAT image entries come in directory order
(the order they were made in) and hidden and system attributes are kept. The
image holds 8.3 names only (no long-name entries).
"""
import os
import subprocess
import tempfile

# A 1.44 MB floppy: room for 224 entries in the root and far more below it.
FLOPPY_KIB = 1440
LABEL = "WUXTEST"


def _mtools(*words):
    # No check of the image's geometry against a real drive, and no long-name
    # entries, so that a name is exactly its 8.3 entry.
    environment = dict(os.environ, MTOOLS_SKIP_CHECK="1", MTOOLS_NO_VFAT="1")
    run = subprocess.run(list(words), env=environment, stdout=subprocess.PIPE,
                         stderr=subprocess.STDOUT, timeout=60)
    if run.returncode != 0:
        raise SystemExit(f"{' '.join(words)}: {run.stdout.decode(errors='replace')}")


class Image:
    """Entries are made in the order of the calls: that is their directory order."""

    def __init__(self, path):
        self.path = path
        _mtools("mformat", "-i", path, "-C", "-f", str(FLOPPY_KIB), "-v", LABEL, "::")

    def _target(self, dos_path):
        return "::/" + dos_path.replace("\\", "/")

    def folder(self, dos_path, hidden=False, system=False):
        _mtools("mmd", "-i", self.path, self._target(dos_path))
        self._attributes(dos_path, False, hidden, system, archive=None)

    def file(self, dos_path, data, readonly=False, hidden=False, system=False, archive=True,
             mtime=None):
        """`mtime`: the modification time (seconds since 1970), else now."""
        with tempfile.NamedTemporaryFile(delete=False) as h:
            h.write(data)
        try:
            if mtime is not None:
                os.utime(h.name, (mtime, mtime))
            _mtools("mcopy", "-m", "-i", self.path, h.name, self._target(dos_path))
        finally:
            os.remove(h.name)
        self._attributes(dos_path, readonly, hidden, system, archive)

    def _attributes(self, dos_path, readonly, hidden, system, archive):
        flags = [f for f, on in (("+r", readonly), ("+h", hidden), ("+s", system)) if on]
        if archive is False:
            flags.append("-a")
        if flags:
            _mtools("mattrib", "-i", self.path, *flags, self._target(dos_path))

    def extract(self, folder):
        """Copies every entry of the image (hidden and system ones too) into
        the host folder `folder`, which must not exist yet."""
        os.makedirs(folder)
        _mtools("mcopy", "-s", "-n", "-i", self.path, "::/*", folder + "/")


def available():
    from shutil import which
    return all(which(tool) for tool in ("mformat", "mcopy", "mattrib", "mmd"))
