#!/usr/bin/env bash
# Installs a build into a scratch prefix and builds a C program of another
# project against what it installed, both ways another project would: with
# CMake's find_package (against the shared and the static library) and with
# pkg-config. Each program then converts the sample forms to their committed
# texts and lists their objects as the texts show them. The program is the
# example of docs/library.md.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR WORK_DIR CC
set -euo pipefail
rm -rf "$3"
mkdir -p "$3"
build=$(cd "$1" && pwd) source=$(cd "$2" && pwd) work=$(cd "$3" && pwd) cc=$4
fail() { echo "check_install: $*" >&2; exit 1; }
cmake=${CMAKE:-cmake}
example=$source/tests/lib/install/form_text.c

# The page's example is this program, byte for byte.
sed -n '/^```c$/,/^```$/p' "$source/docs/library.md" | sed '1d;$d' \
  >"$work/example.c"
cmp -s "$work/example.c" "$example" ||
  fail "the example of docs/library.md is not $example"

prefix=$work/prefix
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "install failed"; }
for file in include/vellox/vellox.h lib/libvellox.so.1 lib/libvellox.so \
            lib/libvellox.a lib/cmake/vellox/velloxConfig.cmake \
            lib/cmake/vellox/velloxConfigVersion.cmake \
            lib/pkgconfig/vellox.pc; do
  [ -e "$prefix/$file" ] || fail "nothing installed as $file"
done
cmp "$prefix/include/vellox/vellox.h" "$source/include/vellox/vellox.h"

"$cmake" -S "$source/tests/lib/install" -B "$work/cmake-build" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release >"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; fail "find_package(vellox) failed"; }
"$cmake" --build "$work/cmake-build" >>"$work/cmake.log" 2>&1 ||
  { cat "$work/cmake.log" >&2; fail "the CMake build failed"; }

command -v pkg-config >/dev/null ||
  fail "pkg-config is missing (Debian package pkg-config)"
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion vellox)" = 1.0.0 ] ||
  fail "pkg-config gives version $(pkg-config --modversion vellox)"
# shellcheck disable=SC2046
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror $(pkg-config --cflags vellox) \
  -o "$work/form_text_pc" "$example" $(pkg-config --libs vellox) ||
  fail "the pkg-config build failed"

# The programs built against the shared library load the installed one,
# the other none.
for program in "$work/cmake-build/form_text" "$work/form_text_pc"; do
  LD_LIBRARY_PATH=$prefix/lib ldd "$program" |
    grep -qF "$prefix/lib/libvellox.so.1" ||
    fail "$(basename "$program") does not load $prefix/lib/libvellox.so.1"
done
if readelf -d "$work/cmake-build/form_text_static" | grep -q libvellox; then
  fail "form_text_static loads libvellox"
fi

run() { LC_ALL=C LD_LIBRARY_PATH=$prefix/lib "$@"; }
for program in "$work/cmake-build/form_text" \
               "$work/cmake-build/form_text_static" "$work/form_text_pc"; do
  for form in "$source"/samples/*.dfm; do
    name=$(basename "$form")
    expected=$source/samples/expected/$name.txt
    run "$program" "$form" >"$work/$name.txt" ||
      fail "$(basename "$program") $name failed"
    cmp "$work/$name.txt" "$expected" ||
      fail "$(basename "$program"): the text of $name differs"
    run "$program" -o "$expected" >"$work/$name.objects" ||
      fail "$(basename "$program") -o $name failed"
    grep -E '^ *(object|inherited|inline) ' "$expected" | tr -d '\r' |
      cmp - "$work/$name.objects" ||
      fail "$(basename "$program") -o: the objects of $name differ"
  done
done

# A damaged form fails with the line vellox-convert prints for it.
head -c 40 "$source/samples/About.dfm" >"$work/Cut.dfm"
status=0
run "$work/form_text_pc" "$work/Cut.dfm" >/dev/null 2>"$work/cut.err" ||
  status=$?
[ "$status" = 1 ] && [ "$(cat "$work/cut.err")" = \
  "form_text: $work/Cut.dfm: Stream read error (EReadError)" ] ||
  fail "a damaged form, exit code $status: $(cat "$work/cut.err")"
echo "check_install: the installed header, libraries, CMake package and" \
     "pkg-config file build a C99 program, shared and static, that converts" \
     "the samples"
