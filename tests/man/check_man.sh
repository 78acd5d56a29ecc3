#!/usr/bin/env bash
# Holds a manual page against its program: the page's SYNOPSIS holds the
# usage line of the program's help, its OPTIONS section has one entry for
# each option the help lists (and for HELP_ARG, which asks for it) and no
# other, and its .TH line gives the project's version.
# Usage: check_man.sh PAGE VERSION HELP_ARG PROGRAM [RUNNER...]
set -euo pipefail -f  # -f: "/?" is an option here, never a pattern
page=$1 version=$2 help_arg=$3
shift 3
fail() { echo "check_man: $(basename "$page"): $*" >&2; exit 1; }

# Roff to plain words: font changes and the escapes the pages use, and the
# leading macro of a line.
plain() {
  sed -E 's/\\f[BIRP]//g; s/\\-/-/g; s/\\&//g; s/^\.[A-Z]{1,2} //; s/"//g'
}
section() {  # the lines of section $1, without its .SH line
  awk -v name="$1" '/^\.SH / {on = ($0 == ".SH " name); next} on' "$page"
}

help=$("$@" "$help_arg") || true
[ -n "$help" ] || fail "the program printed no help"

usage=$(printf '%s\n' "$help" | sed -n 's/^usage: *//p' | head -n 1)
[ -n "$usage" ] || fail "the help has no usage line"
synopsis=$(section SYNOPSIS | grep -v '^\.br$' | plain | tr -s ' \n' '  ')
case " $synopsis " in
  *" $usage "*) ;;
  *) fail "SYNOPSIS \"$synopsis\" lacks the usage line \"$usage\"" ;;
esac

# The option column of the help: lines that start with a dash after a short
# indent (the descriptions continue further in); each spelling, before its
# argument, e.g. "  -t, --to-text     binary forms..." gives -t and --to-text.
options() { sed -E 's/  .*//; s/, /\n/g' | awk '{print $1}' | LC_ALL=C sort -u; }
from_help=$( { printf '%s\n' "$help" | grep -E '^ {1,12}-' | sed -E 's/^ +//'
               echo "$help_arg"; } | options)
from_page=$(section OPTIONS | awk 'tag {print; tag = 0} /^\.TP/ {tag = 1}' |
            plain | options)
missing=$(LC_ALL=C comm -23 <(echo "$from_help") <(echo "$from_page"))
extra=$(LC_ALL=C comm -13 <(echo "$from_help") <(echo "$from_page"))
[ -z "$missing" ] || fail "OPTIONS lacks" $missing
[ -z "$extra" ] || fail "OPTIONS has what the help does not:" $extra

th=$(grep -m1 '^\.TH ' "$page")
case $th in
  *" \"vellox $version\" "*) ;;
  *) fail ".TH line \"$th\" does not give vellox $version" ;;
esac
echo "check_man: $(basename "$page") has the usage line and the options" \
     $(echo $from_help) "of the help"
