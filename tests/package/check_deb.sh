#!/usr/bin/env bash
# Makes the .deb of a build, unpacks it into a scratch root as dpkg would
# install it, renders the manual pages from there and runs both programs on
# the sample forms.
# Usage: check_deb.sh BUILD_DIR SOURCE_DIR WORK_DIR
set -euo pipefail
rm -rf "$3"
mkdir -p "$3"
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) work=$(cd "$3" && pwd)
fail() { echo "check_deb: $*" >&2; exit 1; }
. "$source/tests/testing/samples.sh"

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" ||
  { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb in $work/out"
deb=${debs[0]}
version=$(sed -n 's/^project(vellox VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "vellox_${version}_${arch}.deb" ] ||
  fail "package is named $(basename "$deb")"

# The package holds the two programs, their manual pages, the README and
# every page of docs/ beside it, the library with its header, CMake package
# and pkg-config file, and nothing else.
pages=$(cd "$source/docs" && ls -- *.md)
[ -n "$pages" ] || fail "no pages in $source/docs"
listing=$(dpkg-deb -c "$deb" |
          awk '$1 !~ /^d/ {l = $1 " " $2 " " $6; if ($1 ~ /^l/) l = l " -> " $NF; print l}' |
          LC_ALL=C sort -k3)
expected=$({
  echo "-rwxr-xr-x root/root ./usr/bin/vellox"
  echo "-rwxr-xr-x root/root ./usr/bin/vellox-convert"
  echo "-rw-r--r-- root/root ./usr/include/vellox/vellox.h"
  for file in velloxConfig.cmake velloxConfigVersion.cmake \
              velloxTargets-release.cmake velloxTargets.cmake; do
    echo "-rw-r--r-- root/root ./usr/lib/cmake/vellox/$file"
  done
  echo "-rw-r--r-- root/root ./usr/lib/libvellox.a"
  echo "lrwxrwxrwx root/root ./usr/lib/libvellox.so -> libvellox.so.1"
  echo "lrwxrwxrwx root/root ./usr/lib/libvellox.so.1 -> libvellox.so.$version"
  echo "-rw-r--r-- root/root ./usr/lib/libvellox.so.$version"
  echo "-rw-r--r-- root/root ./usr/lib/pkgconfig/vellox.pc"
  echo "-rw-r--r-- root/root ./usr/share/doc/vellox/README.md"
  for page in $pages; do
    echo "-rw-r--r-- root/root ./usr/share/doc/vellox/docs/$page"
  done
  echo "-rw-r--r-- root/root ./usr/share/man/man1/vellox-convert.1"
  echo "-rw-r--r-- root/root ./usr/share/man/man1/vellox.1"
} | LC_ALL=C sort -k3)
[ "$listing" = "$expected" ] || fail "package holds:"$'\n'"$listing"
for field in Package:vellox Version:"$version" Architecture:"$arch"; do
  [ "$(dpkg-deb -f "$deb" "${field%%:*}")" = "${field#*:}" ] ||
    fail "field ${field%%:*} is $(dpkg-deb -f "$deb" "${field%%:*}")"
done
# The description names both programs and the way back to binary.
description=$(dpkg-deb -f "$deb" Description)
for word in vellox-convert " -b " "vellox(1)" "vellox-convert(1)"; do
  [[ $description == *"$word"* ]] ||
    fail "the description does not name '$word':"$'\n'"$description"
done

root=$work/root
dpkg -x "$deb" "$root"
cmp "$root/usr/share/doc/vellox/README.md" "$source/README.md"
cmp "$root/usr/include/vellox/vellox.h" "$source/include/vellox/vellox.h"
# The library needs no package: the C library alone, and it exports the
# API's functions and nothing else.
needed=$(readelf -d "$root/usr/lib/libvellox.so.1" |
         sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | LC_ALL=C sort | tr '\n' ' ')
[ "$needed" = "ld-linux-x86-64.so.2 libc.so.6 libm.so.6 " ] ||
  [ "$arch" != amd64 ] || fail "libvellox.so.1 needs $needed"
bash "$source/tests/lib/check_symbols.sh" "$root/usr/lib/libvellox.so.1" \
  "$root/usr/include/vellox/vellox.h" >/dev/null
for page in $pages; do
  cmp "$root/usr/share/doc/vellox/docs/$page" "$source/docs/$page"
done

# The manual pages are the ones of the tree, and man renders them with
# every groff warning on (w; groff's "all" leaves some out) and none given.
command -v man >/dev/null || fail "man is missing (Debian package man-db)"
for page in vellox.1 vellox-convert.1; do
  installed=$root/usr/share/man/man1/$page
  cmp "$installed" "$source/man/$page"
  MANWIDTH=80 man --warnings=w -l "$installed" >"$work/$page.txt" \
    2>"$work/$page.err" || fail "man -l $page failed: $(cat "$work/$page.err")"
  [ ! -s "$work/$page.err" ] || fail "man -l $page warns:"$'\n'"$(cat "$work/$page.err")"
  name=${page%.1}
  grep -q "^ *$name  *- " "$work/$page.txt" ||
    fail "man -l $page shows no NAME line for $name"
done

# vellox writes each text beside its form; vellox-convert writes it to
# standard output. Both must give the committed expected texts.
check_vellox_samples "$root/usr/bin/vellox" "$source" "$work"
for form in "$source"/samples/*.dfm; do
  name=$(basename "$form")
  "$root/usr/bin/vellox-convert" "$form" >"$work/$name.out" ||
    fail "vellox-convert $name failed"
  cmp "$work/$name.out" "$source/samples/expected/$name.txt" ||
    fail "vellox-convert: $name differs"
done
echo "check_deb: $(basename "$deb") installs both programs, their manual" \
     "pages, which render without warnings, the README and the" \
     "$(wc -w <<<"$pages") pages of docs/, the library, which exports its API" \
     "alone, and the programs convert the samples"
