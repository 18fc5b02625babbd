#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz, clang) and runs each briefly on
# its seed corpus; a crash, a failed check or a sanitizer report fails the
# step, and the input that caused it is left in build/fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${MNK_FUZZ_SECONDS:-20}
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"
for target in fuzz_tokens fuzz_format fuzz_run fuzz_soft_extended; do
  log=build/fuzz/$target.log
  status=0
  fuzz/run.sh "$target" "$seconds" > "$log" 2>&1 || status=$?
  grep -E 'INITED|DONE|stat::(number_of_executed_units|average_exec_per_sec)' "$log" | sed "s/^/$target: /"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log"
    echo "$target failed (status $status)" >&2
    exit 1
  fi
done
