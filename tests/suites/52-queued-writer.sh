# SPDX-License-Identifier: MIT
# A mailer queuing while wux runs: file first, line first, or an existing
# file named; before the flow file is read, after the protect pass, in the
# sweep. Fails when a queued file is lost. WUX_QUEUED_WRITER_ROUNDS sets the
# rounds for each way and moment.
set -euo pipefail
make
python3 tests/robust/queued_writer.py dist/wux
# A bundle deleted and queued again under its name on ext4, which gives it
# the freed inode number: the run must not take it for the one it judged.
# Needs root to mount an ext4 image; says so and passes without.
python3 tests/robust/queued_again.py dist/wux
# A flow file replaced by one of the same size renamed onto it, with a time
# DOS shows as the old one's: the run must see the change before its sweep.
python3 tests/robust/replaced_flow.py dist/wux
# A flow line written again in place, the same size, right after the run
# read it, where the stamps do not move (ext4 with 128-byte inodes, a shared
# mapping): the run must see it by the bytes before its sweep. The ext4
# modes need root; without it they say so and pass.
python3 tests/robust/rewritten_in_place.py dist/wux
# A flow file that is a symbolic or hard link to the mailer's *.FLO, and a
# line written through that name during the sweep: the run must hear it.
python3 tests/robust/linked_flow.py dist/wux
