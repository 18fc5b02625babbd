#!/usr/bin/env bash
# The program and its tests compile as strict ISO C++
# (-Wpedantic -Werror) with either arithmetic.
set -euo pipefail
cd "$(dirname "$0")/../.."
for preset in pedantic pedantic-soft; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$(nproc)"
done
