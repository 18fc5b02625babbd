#!/usr/bin/env bash
# The program in a web page and under node (preset wasm, emscripten): the
# page in headless chromium against the native program on a pseudo-terminal
# (tests/web/page.test.mjs), and the node build against native --batch
# (tests/web/test_node_batch.py). Needs the default build (.ci/run makes it).
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
for package in emscripten chromium; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || need+=("$package")
done
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${need[@]}"
fi

(cd web && npm ci --no-audit --no-fund)
cmake --preset wasm
cmake --build --preset wasm -j "$(nproc)"

export MNK_BINARY=$PWD/build/default/mnk
(cd tests/web && python3 -m unittest -v test_node_batch)
MNK_PAGE_SCREENSHOTS=$PWD/build/wasm node --test tests/web/
