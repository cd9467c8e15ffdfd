# SPDX-License-Identifier: MIT
# GoogleTest unit tests of the Unix build.
set -euo pipefail
make tests
ctest --preset unix
