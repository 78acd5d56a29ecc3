#!/usr/bin/env bash
# The shared library exports the functions the header declares, each of
# them, and no other name.
# Usage: check_symbols.sh LIBRARY HEADER
set -euo pipefail
fail() { echo "check_symbols: $*" >&2; exit 1; }
[ -f "$1" ] || fail "no library $1"
exported=$(nm -D --defined-only "$1" | awk '{print $NF}' | LC_ALL=C sort)
declared=$(sed -n 's/^VELLOX_API [^(]*[ *]\(vellox_[a-z0-9_]*\)(.*/\1/p' "$2" |
           LC_ALL=C sort)
[ "$(wc -l <<<"$declared")" -gt 40 ] || fail "too few functions found in $2"
foreign=$(grep -v '^vellox_' <<<"$exported" || true)
[ -z "$foreign" ] || fail "$1 exports names beside the API's:"$'\n'"$foreign"
[ "$exported" = "$declared" ] || fail "$1 and $2 differ:"$'\n'"$(
  diff <(echo "$declared") <(echo "$exported") | grep '^[<>]')"
echo "check_symbols: $(basename "$1") exports the $(wc -l <<<"$declared")" \
     "functions of the header and nothing else"
