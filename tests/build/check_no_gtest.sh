#!/usr/bin/env bash
# The README's first command on a machine without GoogleTest: the release
# preset, with GoogleTest made unavailable, configures with one message that
# names the skipped tests, builds both programs and registers no test, and
# vellox converts the sample forms to their committed texts.
# Usage: check_no_gtest.sh SOURCE_DIR WORK_DIR [JOBS]
set -euo pipefail
rm -rf "$2"
mkdir -p "$2"
source=$(cd "$1" && pwd) work=$(cd "$2" && pwd) jobs=${3:-2}
fail() { echo "check_no_gtest: $*" >&2; exit 1; }
. "$source/tests/testing/samples.sh"

build=$work/build
(cd "$source" && cmake --preset release -B "$build" \
   -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON) >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; fail "configure failed"; }
expected="-- GoogleTest not found (Debian package libgtest-dev): building vellox\
 and vellox-convert only and skipping the tests: vellox_tests (unit),\
 vellox_cli_tests (end-to-end), vellox_git_tests (git), the form tree round\
 trip, the samples, library, package, manual page and commit hook checks"
[ "$(grep -ci googletest "$work/configure.log")" = 1 ] ||
  fail "not one configure message about GoogleTest:"$'\n'"$(cat "$work/configure.log")"
grep -qxF -- "$expected" "$work/configure.log" ||
  fail "configure says:"$'\n'"$(grep -i googletest "$work/configure.log")"

cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1 ||
  { tail -n 40 "$work/build.log" >&2; fail "build failed"; }
[ -x "$build/vellox" ] && [ -x "$build/vellox-convert" ] ||
  fail "the programs were not built"
tests=$(ctest --test-dir "$build" -N | sed -n 's/^Total Tests: //p')
[ "$tests" = 0 ] || fail "$tests tests registered without GoogleTest"

check_vellox_samples "$build/vellox" "$source" "$work"
echo "check_no_gtest: without GoogleTest both programs build, no test is" \
     "registered, and vellox converts the samples"
