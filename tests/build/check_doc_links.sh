#!/usr/bin/env bash
# Every link of the README, of the pages of docs/ and of bench/README.md to
# a file of the tree leads to one that exists, and a link to a section
# (PAGE#ANCHOR, or #ANCHOR within the page) to a heading of that page, with
# the anchor spelled as the repository's web view makes it of the heading.
# Usage: check_doc_links.sh SOURCE_DIR
set -euo pipefail
cd "$1"
fail() { echo "check_doc_links: $*" >&2; failed=1; }
failed=

anchors() {  # the anchors of the headings of page $1, one a line
  grep -E '^#{1,6} ' "$1" | sed -E 's/^#+ +//' | tr 'A-Z' 'a-z' |
    LC_ALL=C sed -E 's/[^a-z0-9 _-]//g; s/ /-/g'
}

pages=(README.md docs/*.md bench/README.md)
links=0
for page in "${pages[@]}"; do
  dir=$(dirname "$page")
  # Code spans and indented code blocks hold no links.
  targets=$(sed -E '/^    /d; s/`[^`]*`//g' "$page" |
            grep -oE '\]\([^)[:space:]]+\)' | sed -E 's/^\]\(//; s/\)$//') ||
    true
  for target in $targets; do
    case $target in *://* | mailto:*) continue ;; esac
    links=$((links + 1))
    path=${target%%#*}
    if [ -z "$path" ]; then
      file=$page
    else
      file=$dir/$path
      [ -e "$file" ] || { fail "$page: $target: no file $file"; continue; }
    fi
    if [[ $target == *#* ]]; then
      anchor=${target#*#}
      anchors "$file" | grep -qxF -- "$anchor" ||
        fail "$page: $target: no heading of $file has the anchor #$anchor"
    fi
  done
done
[ "$links" -gt 0 ] || fail "no links found in ${pages[*]}"
[ -z "$failed" ] || exit 1
echo "check_doc_links: the $links links of the README and the docs lead to" \
     "their files and headings"
