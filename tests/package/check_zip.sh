#!/usr/bin/env bash
# Makes the .zip of the Windows build and checks that it holds exactly the
# two programs the Wine tests ran, the library (its DLL, import library and
# header), the README and every page of docs/.
# Usage: check_zip.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
rm -rf "$3"
mkdir -p "$3"
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) work=$(cd "$3" && pwd)
fail() { echo "check_zip: $*" >&2; exit 1; }

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^project(vellox VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
top=vellox-$version-win32
zip=$work/out/$top.zip
[ -f "$zip" ] || fail "no $top.zip in $work/out"

pages=$(cd "$source/docs" && ls -- *.md)
[ -n "$pages" ] || fail "no pages in $source/docs"
listing=$(cd "$work" && cmake -E tar tf "$zip" | LC_ALL=C sort)
expected=$({
  echo "$top/README.md"
  echo "$top/bin/"
  echo "$top/bin/vellox-convert.exe"
  echo "$top/bin/vellox.exe"
  echo "$top/bin/libvellox.dll"
  echo "$top/include/"
  echo "$top/include/vellox/"
  echo "$top/include/vellox/vellox.h"
  echo "$top/lib/"
  echo "$top/lib/libvellox.dll.a"
  echo "$top/docs/"
  for page in $pages; do echo "$top/docs/$page"; done
} | LC_ALL=C sort)
[ "$listing" = "$expected" ] || fail "archive holds:"$'\n'"$listing"
(cd "$work" && cmake -E tar xf "$zip")
cmp "$work/$top/README.md" "$source/README.md"
for page in $pages; do
  cmp "$work/$top/docs/$page" "$source/docs/$page"
done
cmp "$work/$top/bin/vellox.exe" "$build/vellox.exe"
cmp "$work/$top/bin/vellox-convert.exe" "$build/vellox-convert.exe"
cmp "$work/$top/bin/libvellox.dll" "$build/libvellox.dll"
cmp "$work/$top/lib/libvellox.dll.a" "$build/libvellox.dll.a"
cmp "$work/$top/include/vellox/vellox.h" "$source/include/vellox/vellox.h"
echo "check_zip: $top.zip holds both programs, the library, the README and the" \
     "$(wc -w <<<"$pages") pages of docs/"
