#!/usr/bin/env bash
# Cross-built for aarch64 (preset aarch64) and run under qemu-user: every
# unit test, then every end-to-end suite through tests/e2e's own runner.
#
# Cases that cannot pass under the emulator, whatever the program does, are
# named below and may fail; any other failure fails the step:
#  - the file-descriptor limits (ulimit -n): the emulator itself needs
#    descriptors, so it fails to start before the program runs;
#  - SIGRTMIN: qemu-user keeps the first real-time signals for itself.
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

# A case that drops root's rights runs the program as an ordinary user, who
# must reach it, the emulator's link and its wrapper included, wherever the
# clone sits (a private directory too): they run from a copy beside the
# build, in a directory anyone may enter.
reachable=$(mktemp -d)
trap 'rm -rf "$reachable"' EXIT
chmod 755 "$reachable"
cp -a build/aarch64/mnk build/aarch64/emulator "$reachable/"
sed "s|$PWD/build/aarch64/|$reachable/|g" build/aarch64/mnk-emulated > "$reachable/mnk-emulated"
chmod 755 "$reachable/mnk-emulated"
export MNK_BINARY=$reachable/mnk-emulated
cd tests/e2e
python3 - <<'PY'
import re, subprocess, sys
allowed = [re.compile(pattern) for pattern in (
    r"test_each_status \(test_faults\.ExitStatuses\.test_each_status\) \[4: no free file handle\]",
    r"test_open_failures \(test_bad_files\.BadFiles\.test_open_failures\) \[no free file handle\]",
    r"test_a_start_up_failure \(test_console\.WaysOut\.test_a_start_up_failure\)( \(limit=\d+\))?",
    r"test_each_signal_ends_the_run_by_itself_with_the_terminal_back \(test_signals\..*\) \[SIGRTMIN\]",
)]
known = lambda name: any(p.fullmatch(name) for p in allowed)
unexpected = []
import glob
for suite in sorted(p[:-3] for p in glob.glob("test_*.py")):
    run = subprocess.run([sys.executable, "-m", "unittest", suite], capture_output=True, text=True,
                         timeout=900)
    failed = set(re.findall(r"^(?:FAIL|ERROR): (.*)$", run.stderr, re.M))
    summary = run.stderr.strip().splitlines()[-1] if run.stderr.strip() else "?"
    print(f"{suite}: {summary}; known under the emulator: {sum(map(known, failed))}")
    if run.returncode != 0 and not failed:
        unexpected.append(f"{suite}: status {run.returncode}\n{run.stderr[-2000:]}")
    for name in sorted(n for n in failed if not known(n)):
        unexpected.append(name)
if unexpected:
    print("failures beyond the emulator's known limits:", *unexpected, sep="\n  ")
    sys.exit(1)
PY
