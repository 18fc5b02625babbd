#!/usr/bin/env bash
# The unit and end-to-end tests once more, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (preset sanitize): any report fails the step.
set -euo pipefail
cd "$(dirname "$0")/../.."
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cmake --preset sanitize
cmake --build --preset sanitize -j "$(nproc)"
ctest --preset sanitize
