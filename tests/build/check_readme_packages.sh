#!/usr/bin/env bash
# The packages the README names for its test command are those of
# .ci/packages, the list the test command and CI install from.
# Usage: check_readme_packages.sh SOURCE_DIR
set -euo pipefail -f
cd "$1"
fail() { echo "check_readme_packages: $*" >&2; exit 1; }

# The README's paragraph before the test command, as one line; its
# "apt-get install" code span.
paragraph=$(awk '/^Run the whole test suite/ {on = 1} on && /^    bash tests\/run-all$/ {exit}
                 on' README.md | tr -s ' \n' '  ')
readme=$(sed -n 's/.*apt-get install \([^`]*\)`.*/\1/p' <<<"$paragraph" |
         tr ' ' '\n' | grep . | LC_ALL=C sort)
[ -n "$readme" ] || fail "the README names no packages for the test command"
list=$(sed 's/#.*//' .ci/packages | tr -s ' \t' '\n\n' | grep . | LC_ALL=C sort)
[ "$readme" = "$list" ] || fail "the README and .ci/packages differ:"$'\n'"$(
  diff <(echo "$readme") <(echo "$list") | grep '^[<>]')"
echo "check_readme_packages: the README names the $(wc -l <<<"$list")" \
     "packages of .ci/packages"
