#!/usr/bin/env bash
# The Debian package: build it with Debian's own build flags, check it with
# lintian, install it, run the installed program in a terminal, find its
# manual pages, remove it and check that nothing is left.
set -euo pipefail
cd "$(dirname "$0")/../.."

# The hardening flags of a Debian build (fortified calls, read-only
# relocations bound at start); the build type's -O3 still comes after -O2.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build=build/release-package
rm -rf "$build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMNK_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/mnk_*.deb)
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

# Any error or warning fails the step, and the package carries no
# overrides. Informational tags are shown, not failed: hardening-no-fortify-functions stays because the
# program's reads and writes have sizes known only at run time, which the
# fortified calls cannot check (open is fortified).
lintian --fail-on error,warning --display-info "$deb"

dpkg -i "$deb"
files=(/usr/bin/mnk /usr/share/doc/mnk/copyright)
# Slimmed images tell dpkg to leave manual pages out; check them elsewhere only.
if ! grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  files+=(/usr/share/man/man1/mnk.1.gz /usr/share/man/ru/man1/mnk.1.gz)
fi
for f in "${files[@]}"; do
  [ -e "$f" ] || { echo "missing after install: $f"; exit 1; }
done

MNK_BINARY=/usr/bin/mnk python3 tests/package/test_installed.py

if command -v man > /dev/null && [ ${#files[@]} -gt 1 ]; then
  [ "$(LC_ALL=C man -w mnk)" = /usr/share/man/man1/mnk.1.gz ]
  [ "$(LC_ALL=C man -L ru -w mnk)" = /usr/share/man/ru/man1/mnk.1.gz ]
  LC_ALL=C.UTF-8 man -l /usr/share/man/ru/man1/mnk.1.gz > /dev/null
fi

dpkg -r mnk
for f in "${files[@]}"; do
  [ ! -e "$f" ] || { echo "left after removal: $f"; exit 1; }
done
echo "package: installed, ran and removed cleanly"
