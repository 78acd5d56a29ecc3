#!/usr/bin/env bash
# The web build's tests: the module in Node (against the native
# vellox-convert over the samples and a tree of generated forms), the line
# diff, the npm package, and the page in headless Chromium, which leaves
# its screenshots in WEB_BUILD/screenshots.
# Usage: check_web.sh SOURCE_DIR WEB_BUILD NATIVE_BUILD
#   WEB_BUILD     the web preset's build (build/web)
#   NATIVE_BUILD  a native build holding vellox-convert (build/release)
set -euo pipefail
if (($# != 3)); then
  echo "usage: $0 SOURCE_DIR WEB_BUILD NATIVE_BUILD" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd)
web_build=$(cd "$2" && pwd)
native_build=$(cd "$3" && pwd)
work=$web_build/tests
rm -rf "$work"
mkdir -p "$work"

# The test's own packages (puppeteer-core), as package-lock.json pins them.
(cd "$source_dir/web" && npm ci --no-audit --no-fund --loglevel=error)

# The generated forms: bench/make_form_tree's varied shapes, 2 to 50 KB.
c++ -std=c++17 -O2 -I"$source_dir" -o "$work/make_form_tree" \
  "$source_dir/bench/make_form_tree.cc"
"$work/make_form_tree" "$work/forms" 120 dialogs data

# The build's own memchr, which every conversion leans on.
node "$web_build/web/tests/memchr_check.cjs"

VELLOX_WEB_BUILD=$web_build \
VELLOX_CONVERT_EXE=$native_build/vellox-convert \
VELLOX_GENERATED_FORMS=$work/forms \
VELLOX_SCREENSHOTS=$web_build/screenshots \
  node --test "$source_dir"/web/tests/*.test.mjs
