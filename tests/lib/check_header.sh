#!/usr/bin/env bash
# The public header compiles alone, without a warning, as C99 and as C++17,
# and as C for a static link too.
# Usage: check_header.sh INCLUDE_DIR WORK_DIR CC CXX
set -euo pipefail
rm -rf "$2"
mkdir -p "$2"
include=$1 work=$2 cc=$3 cxx=$4
fail() { echo "check_header: $*" >&2; exit 1; }
# Uses of the types, so that the declarations are more than read.
cat >"$work/use.c" <<'SOURCE'
#include <vellox/vellox.h>
int main(void) {
  vellox_options options;
  vellox_result *result;
  vellox_options_init(&options);
  result = vellox_to_text("", 0, &options);
  vellox_result_free(result);
  return vellox_notation("", 0) == VELLOX_NOTATION_NEITHER ? 0 : 1;
}
SOURCE
cp "$work/use.c" "$work/use.cc"
flags=(-Wall -Wextra -pedantic -Werror -fsyntax-only -I"$include")
"$cc" -std=c99 "${flags[@]}" "$work/use.c" || fail "not clean as C99"
"$cc" -std=c99 -DVELLOX_STATIC "${flags[@]}" "$work/use.c" ||
  fail "not clean as C99 with VELLOX_STATIC"
"$cxx" -std=c++17 "${flags[@]}" "$work/use.cc" || fail "not clean as C++17"
echo "check_header: vellox.h compiles clean as C99 and as C++17"
