#!/usr/bin/env bash
# Runs one fuzz target for a number of seconds on its seed corpus, keeping
# what it finds in build/fuzz/corpus/TARGET (the seeds are not changed).
#   fuzz/run.sh TARGET SECONDS [more libFuzzer options]
set -euo pipefail
target=${1:?target: fuzz_tokens, fuzz_format or fuzz_run}
seconds=${2:?seconds}
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
build=${MNK_FUZZ_BUILD:-$root/build/fuzz}
binary=$build/fuzz/$target
[ -x "$binary" ] || { echo "no $binary: cmake --preset fuzz && cmake --build --preset fuzz" >&2; exit 2; }
work=$build/corpus/$target
mkdir -p "$work" "$build/artifacts"
exec "$binary" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -artifact_prefix="$build/artifacts/$target-" -print_final_stats=1 "$@" \
  "$work" "$root/fuzz/corpus/$target"
