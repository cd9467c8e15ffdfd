# SPDX-License-Identifier: MIT
# The contract of the DOS services (tests/platform): one program, one table of
# cases over one fixture, on every implementation of platform/dos.h: the
# in-memory DOS of the tests, the POSIX layer, the Win32 layer under Wine and
# the MS-DOS layer in DOSBox, on a mounted host folder and on a FAT image.
# Every run goes on after another failed; the suite fails when any did.
set -euo pipefail
make tests
make dos
make win
cmake --build --preset windows -j --target wux_contract_test
status=0
contract() { python3 tests/platform/run_contract.py "$@" || status=1; }
contract --platform fake --program build/unix/tests/fake_contract
contract --platform unix --program build/unix/tests/posix_contract
contract --platform windows --program build/windows/wux_contract_test.exe
contract --platform dos --drive folder --program build/dos/CONTRACT.COM
contract --platform dos --drive image --program build/dos/CONTRACT.COM
exit "$status"
