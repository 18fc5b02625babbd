#!/usr/bin/env bash
# Fails when an object or library holds an x87 instruction: on x86-64 every
# x87 mnemonic starts with "f" (fld, fstp, fadd, fnstsw, frndint, ...) and no
# integer or SSE instruction the compiler emits does, so the disassembly's
# mnemonics are searched for that; on another processor there is no x87, and
# the check is that no 128-bit long double arithmetic stands in for it (the
# library calls __addtf3, __multf3, ...).
#   [OBJDUMP=cross-objdump] tools/check_no_x87.sh FILE...
set -euo pipefail
status=0
for file in "$@"; do
  format=$(${OBJDUMP:-objdump} -f "$file" | sed -n 's/.*file format //p' | head -n 1)
  case "$format" in
    *x86-64*)
      found=$(${OBJDUMP:-objdump} -d --no-show-raw-insn "$file" |
        awk -F'\t' 'NF >= 2 { split($2, m, " "); if (m[1] ~ /^f/) print }' | head -n 20) ;;
    *)
      found=$(${OBJDUMP:-objdump} -r "$file" | grep -E '__[a-z]+tf[23]|__(fix|float)[a-z]*tf' | head -n 20 || true) ;;
  esac
  if [ -n "$found" ]; then
    echo "$file ($format): x87 or long double code found:"
    echo "$found"
    status=1
  else
    echo "$file ($format): no x87 instruction"
  fi
done
exit $status
