#!/usr/bin/env bash
# The DLL of the Windows archive as another program uses it: the example
# of docs/library.md built with the archive's header and import library,
# run under Wine beside the DLL on the sample forms.
# Usage: check_dll.sh ARCHIVE_DIR SOURCE_DIR WORK_DIR  (the unpacked
# archive's top folder; wine as $VELLOX_RUNNER, "wine" unless given)
set -euo pipefail
rm -rf "$3"
mkdir -p "$3"
archive=$(cd "$1" && pwd) source=$(cd "$2" && pwd) work=$(cd "$3" && pwd)
fail() { echo "check_dll: $*" >&2; exit 1; }
read -r -a runner <<<"${VELLOX_RUNNER:-wine}"
i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -pedantic -Werror \
  -I"$archive/include" -o "$work/form_text.exe" \
  "$source/tests/lib/install/form_text.c" "$archive/lib/libvellox.dll.a" ||
  fail "the example does not build against the archive"
cp "$archive/bin/libvellox.dll" "$work/"
for form in "$source"/samples/*.dfm; do
  name=$(basename "$form")
  cp "$form" "$work/$name"
  (cd "$work" && "${runner[@]}" ./form_text.exe "$name") >"$work/$name.txt" ||
    fail "form_text.exe $name failed"
  cmp "$work/$name.txt" "$source/samples/expected/$name.txt" ||
    fail "form_text.exe: the text of $name differs"
done
echo "check_dll: a C99 program built against the archive's libvellox.dll" \
     "converts the samples"
