#!/usr/bin/env bash
# Cross-built for Windows x86-64 by mingw-w64 (preset windows) and run
# under wine: a console program of its own, every unit test, then seeded
# random batch dialogues held byte for byte against the native build
# (tests/windows/batch_differential.py) and console dialogues in tmux
# (tests/windows/console_dialogue.py); the same for the integer
# arithmetic (windows-soft); then the zip package.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset windows
cmake --build --preset windows -j "$(nproc)"
kind=$(file build/windows/mnk.exe)
echo "$kind"
[[ $kind == *"PE32+ executable (console) x86-64"* ]]

# One wine server for the whole step, in the build tree's own prefix: each
# start of wine then costs some tens of milliseconds, not seconds.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all
wineserver -p || true  # or the one already running for this prefix
soft_prefix="$PWD/build/windows-soft/wineprefix"
trap 'wineserver -k || true; WINEPREFIX=$soft_prefix wineserver -k 2>/dev/null || true' EXIT
wine cmd /c exit 0  # the prefix is made here, once

ctest --preset windows
[ -x build/default/mnk ] || { cmake --preset default && cmake --build --preset default -j "$(nproc)"; }
python3 tests/windows/batch_differential.py --seed "${MNK_DIFFERENTIAL_SEED:-1}" --cases 2000 \
  build/default/mnk build/windows/mnk.exe
python3 tests/windows/console_dialogue.py build/default/mnk build/windows/mnk.exe

# The same arithmetic in integer code (preset windows-soft), held to the
# native x87 build.
cmake --preset windows-soft
cmake --build --preset windows-soft -j "$(nproc)"
# Its tests run in a prefix of their own: made here, before they are listed.
(export WINEPREFIX=$soft_prefix && { wineserver -p || true; } && wine cmd /c exit 0)
ctest --preset windows-soft
python3 tests/windows/batch_differential.py --seed "${MNK_DIFFERENTIAL_SEED:-1}" --cases 500 \
  build/default/mnk build/windows-soft/mnk.exe

# The package: mnk.exe, the sample, the licence and the README; the
# program in it runs the sample.
(cd build/windows && cpack -G ZIP)
package=$(ls build/windows/mnk-*-windows-x86_64.zip)
unpacked=$(mktemp -d)
unzip -q "$package" -d "$unpacked"
(cd "$unpacked"/mnk-*-windows-x86_64 && ls mnk.exe данные.txt LICENSE.txt README.txt >/dev/null &&
  printf '5\n2\n0 4\n1\n\n' | wine mnk.exe --batch данные.txt | grep '32.8543' >/dev/null)
rm -rf "$unpacked"
