#!/usr/bin/env bash
# The whole unit and end-to-end suite once more, built with the extended
# arithmetic in integer code (preset soft, MNK_SOFT_EXTENDED=ON); then the
# number layer's library is checked to hold no x87 instruction.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset soft
cmake --build --preset soft -j "$(nproc)"
ctest --preset soft
tools/check_no_x87.sh build/soft/runtime/numbers/libmnk_numbers.a
