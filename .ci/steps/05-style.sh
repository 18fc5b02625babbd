#!/usr/bin/env bash
# House rules: the product's C++ (dialogue/, core/, runtime/) is as the
# repository's .clang-format lays it out, and the subject of every commit CI
# builds is at most 72 characters.
set -euo pipefail
cd "$(dirname "$0")/../.."
export LC_ALL=C.UTF-8  # lengths in characters, not bytes

status=0
mapfile -t sources < <(git ls-files -- 'dialogue/*.cpp' 'dialogue/*.h' 'core/*.cpp' 'core/*.h' \
  'runtime/*.cpp' 'runtime/*.h')
if ! clang-format --dry-run --Werror "${sources[@]}"; then
  echo "style: not as .clang-format lays it out (clang-format -i FILE puts it right)"
  status=1
fi

# Subjects are checked from this commit on, the newest landed before the
# rule: history is not rewritten, and some earlier subjects are longer.
base=263a6da111ea750fec745e112daecc3b9f0bafc3
if git cat-file -e "$base^{commit}" 2>/dev/null; then
  range=("$base..HEAD")
else
  # A shallow clone that stops short of the base: the commits it has.
  echo "style: $base is not in this clone; checking the $(git rev-list --count HEAD) commits it has"
  range=(HEAD)
fi
checked=0
while IFS= read -r line; do
  subject=${line#* }
  checked=$((checked + 1))
  if [ "${#subject}" -gt 72 ]; then
    echo "style: commit ${line%% *}: subject of ${#subject} characters (at most 72): $subject"
    status=1
  fi
done < <(git log --format='%h %s' "${range[@]}")
[ "$status" -eq 0 ] && echo "style: ${#sources[@]} files as .clang-format lays them out;" \
  "$checked commit subjects of at most 72 characters"
exit "$status"
