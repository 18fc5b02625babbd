#!/usr/bin/env bash
# Cross-built for aarch64 (preset aarch64) and run under qemu-user: every
# unit test, then every end-to-end suite, the emulator's known limits
# allowed (.ci/emulated_e2e.py names them).
set -euo pipefail
cd "$(dirname "$0")/../.."

# The cross sysroot's C library has no character-set converters (iconv's
# modules) of its own; Debian's arm64 C library, installed beside the
# host's (multiarch), puts them where it looks for them, so the KOI8-R and
# CP866 cases and the converter's unit tests run too.
if ! dpkg-query -W -f='${Status}' libc6:arm64 2>/dev/null | grep -q "install ok installed"; then
  dpkg --add-architecture arm64
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends libc6:arm64
fi
cmake --preset aarch64
cmake --build --preset aarch64 -j "$(nproc)"
file build/aarch64/mnk | grep -q 'ARM aarch64'
OBJDUMP=aarch64-linux-gnu-objdump tools/check_no_x87.sh build/aarch64/runtime/numbers/libmnk_numbers.a

ctest --preset aarch64 -E "^e2e\."
python3 .ci/emulated_e2e.py "$PWD/build/aarch64"
