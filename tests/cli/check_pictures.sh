#!/usr/bin/env bash
# Every picture vellox-convert draws is well-formed XML to a real parser
# (xmllint, from libxml2-utils): that of each sample form and of each form
# of a generated tree, of each tree form drawn against the next one, and of
# a form nested deeper than the picture draws.
# Usage: check_pictures.sh VELLOX_CONVERT SAMPLES_DIR TREE_DIR WORK_DIR
set -euo pipefail
convert=$1 samples=$2 tree=$3 work=$4
fail() { echo "check_pictures: $*" >&2; exit 1; }
command -v xmllint >/dev/null ||
  fail "xmllint not found (Debian package libxml2-utils)"
rm -rf "$work"
mkdir -p "$work"

mapfile -t forms < <(find "$samples" "$tree" -name '*.dfm' | LC_ALL=C sort)
[ "${#forms[@]}" -gt 4 ] || fail "no forms found in $samples and $tree"

# 100 panels, each in the one before.
deep=$work/Deep.dfm
{
  echo "object Deep: TForm1"
  for i in $(seq 1 100); do echo "object P$i: TPanel"; echo "Align = alClient"; done
  for i in $(seq 0 100); do echo "end"; done
} >"$deep"
forms+=("$deep")

pictures=()
for i in "${!forms[@]}"; do
  out=$work/$i.svg
  "$convert" --svg "${forms[$i]}" >"$out" || fail "--svg ${forms[$i]} failed"
  pictures+=("$out")
  next=${forms[$(((i + 1) % ${#forms[@]}))]}
  diff=$work/$i-diff.svg
  "$convert" --svg-diff "${forms[$i]}" "$next" >"$diff" ||
    fail "--svg-diff ${forms[$i]} $next failed"
  pictures+=("$diff")
done
xmllint --noout "${pictures[@]}" || fail "a picture is not well-formed"
echo "check_pictures: the ${#pictures[@]} pictures of ${#forms[@]} forms" \
     "are well-formed"
