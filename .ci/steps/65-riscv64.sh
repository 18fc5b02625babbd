#!/usr/bin/env bash
# Cross-built for riscv64 (preset riscv64) and run under qemu-user: every
# unit test, then every end-to-end suite, the emulator's known limits
# allowed (.ci/emulated_e2e.py names those of every qemu-user).
#
# Debian has no riscv64 C library to install beside the host's, and the
# cross sysroot's has no character-set converters (iconv's modules): the
# unit tests that hold the program's KOI8-R and CP866 tables to the
# system's converter say they are skipped, and why. The program itself
# needs none for those sets (its own tables serve them), so the end-to-end
# KOI8-R and CP866 cases run.
#
# One more case cannot pass under this emulator (qemu-user 7.2): a
# handler's sa_mask is not in force while it runs, so the continue that
# follows a break request to a stopped run is handled first and takes the
# terminal again (autowrap off amid the rows), where the system would hold
# it until the break request's handler has ended the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset riscv64
cmake --build --preset riscv64 -j "$(nproc)"
file build/riscv64/mnk | grep -q 'UCB RISC-V'
OBJDUMP=riscv64-linux-gnu-objdump tools/check_no_x87.sh build/riscv64/runtime/numbers/libmnk_numbers.a

ctest --preset riscv64 -E "^e2e\."
# The skipped tests' reasons, which ctest's summary leaves out.
grep -h -A1 ': Skipped$' build/riscv64/Testing/Temporary/LastTest.log | grep -v -e ': Skipped$' -e '^--$' |
  sed 's/^/skipped: /'
python3 .ci/emulated_e2e.py "$PWD/build/riscv64" --known \
  'test_mid_table_every_row_shown_reaches_the_terminal \(test_console\.BreakRequests\..*\) \[SIG(TERM|HUP)\]'
