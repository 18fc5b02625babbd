#!/usr/bin/env bash
# The manual pages: groff formats each without a warning, and the Russian
# page has the English page's sections, in the same order.
set -euo pipefail
cd "$(dirname "$0")/../.."

status=0
for page in man/mnk.1 man/ru/mnk.1; do
  warnings=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1)
  if [ -n "$warnings" ]; then
    printf '%s: groff warns:\n%s\n' "$page" "$warnings"
    status=1
  fi
done

# The table file's example keeps its TABs: its header of columns and its
# rows stand apart, not run together (a \t inside .nf would do that).
for page in man/mnk.1 man/ru/mnk.1; do
  example=$(groff -k -man -Tutf8 -P-cbou "$page" 2>/dev/null | grep -E -A2 '^ *# x +p\(x\)$' || true)
  if ! grep -Eq '^ *0\.0000 +1\.0000$' <<<"$example" || ! grep -Eq '^ *1\.0000 +3\.0000$' <<<"$example"; then
    echo "$page: the table file example does not render with its TABs"
    status=1
  fi
done

declare -A english=(
  ["ИМЯ"]="NAME" ["ОБЗОР"]="SYNOPSIS" ["ОПИСАНИЕ"]="DESCRIPTION" ["ПАРАМЕТРЫ"]="OPTIONS"
  ["ДИАЛОГ"]="THE DIALOGUE" ["ФАЙЛ ДАННЫХ"]="THE DATA FILE" ["КЛАВИШИ"]="KEYS"
  ["ВЫВОД"]="OUTPUT" ["КОД ЗАВЕРШЕНИЯ"]="EXIT STATUS" ["ОКРУЖЕНИЕ"]="ENVIRONMENT"
  ["ФАЙЛЫ"]="FILES" ["ПРИМЕРЫ"]="EXAMPLES" ["ЗАМЕЧАНИЯ"]="NOTES"
  ["СООБЩЕНИЯ О ДЕФЕКТАХ"]="REPORTING BUGS" ["СМОТРИТЕ ТАКЖЕ"]="SEE ALSO")
sections() { sed -n 's/^\.SH *"\{0,1\}\([^"]*\)"\{0,1\} *$/\1/p' "$1"; }
translated=""
while read -r section; do
  translated+="${english[$section]:-?$section}"$'\n'
done < <(sections man/ru/mnk.1)
if [ "$translated" != "$(sections man/mnk.1)"$'\n' ]; then
  echo "man/ru/mnk.1 and man/mnk.1 differ in their sections:"
  diff <(sections man/mnk.1) <(printf '%s' "$translated") || true
  status=1
fi
[ "$status" -eq 0 ] && echo "manual pages: no groff warning, the table example with its TABs, the same sections in both"
exit "$status"
