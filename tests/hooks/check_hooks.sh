#!/usr/bin/env bash
# The hooks of .pre-commit-hooks.yaml through the pre-commit framework in
# real git repositories: a repository of the hooks (a copy of the tree's
# file, committed) and a project that uses them by its path, with the hooks
# installed into git. Nothing reaches the network; git and pre-commit see
# nothing of the machine's settings or caches.
# Usage: check_hooks.sh SOURCE_DIR CONVERT_EXE WORK_DIR
set -euo pipefail
rm -rf "$3"
mkdir -p "$3"
source=$(cd "$1" && pwd) work=$(cd "$3" && pwd)
convert_dir=$(cd "$(dirname "$2")" && pwd)
fail() { echo "check_hooks: $*" >&2; exit 1; }
command -v pre-commit >/dev/null ||
  fail "pre-commit is missing (Debian package pre-commit)"

# The hooks take vellox-convert from the PATH.
export PATH=$convert_dir:$PATH
export HOME=$work/home XDG_CACHE_HOME=$work/cache
export PRE_COMMIT_HOME=$work/cache/pre-commit GIT_CONFIG_NOSYSTEM=1
export GIT_AUTHOR_NAME=Tester GIT_AUTHOR_EMAIL=tester@example.invalid
export GIT_COMMITTER_NAME=Tester GIT_COMMITTER_EMAIL=tester@example.invalid
mkdir -p "$HOME"

hooks=$work/hooks
git init -q -b main "$hooks"
cp "$source/.pre-commit-hooks.yaml" "$hooks/"
git -C "$hooks" add .pre-commit-hooks.yaml
git -C "$hooks" commit -q -m hooks
rev=$(git -C "$hooks" rev-parse HEAD)

# A project with the given hook installed, its configuration committed.
new_project() {  # new_project DIR HOOK_ID
  git init -q -b main "$1"
  printf 'repos:\n  - repo: %s\n    rev: %s\n    hooks:\n      - id: %s\n' \
    "$hooks" "$rev" "$2" >"$1/.pre-commit-config.yaml"
  git -C "$1" add .pre-commit-config.yaml
  git -C "$1" commit -q -m "hooks"
  (cd "$1" && pre-commit install >/dev/null)
}
commit() {  # commit DIR MESSAGE: git commit, its output in $out, its status
  local status=0
  out=$(git -C "$1" commit -q -m "$2" 2>&1) || status=$?
  return "$status"
}
commits() { git -C "$1" rev-list --count HEAD; }

about=$source/samples/About.dfm about_text=$source/samples/expected/About.dfm.txt
status=$source/samples/Status.dfm

# vellox-check: a staged binary form fails the commit, whatever the case of
# its extension, and is named; a file that does not end in .dfm is not
# looked at; the form as text commits.
repo=$work/check
new_project "$repo" vellox-check
mkdir "$repo/Forms"
cp "$about" "$repo/Forms/About.DFM"
cp "$status" "$repo/Status.dfm.bak"
git -C "$repo" add -A
! commit "$repo" "binary form" || fail "vellox-check passed a binary form"
[[ $out == *"- hook id: vellox-check"* ]] || fail "vellox-check said: $out"
grep -qx "Forms/About.DFM" <<<"$out" || fail "vellox-check did not name the form: $out"
! grep -q "Status.dfm.bak" <<<"$out" || fail "vellox-check looked at a .bak file: $out"
[ "$(commits "$repo")" = 1 ] || fail "the binary form was committed"
cp "$about_text" "$repo/Forms/About.DFM"
git -C "$repo" add -A
commit "$repo" "text form" || fail "vellox-check failed a text form: $out"
[ "$(commits "$repo")" = 2 ] || fail "the text form was not committed"

# vellox-to-text: the commit of a binary form fails and leaves the form as
# text in the working tree; staged again, it commits, as that text.
repo=$work/to-text
new_project "$repo" vellox-to-text
cp "$about" "$repo/About.dfm"
git -C "$repo" add About.dfm
! commit "$repo" "binary form" || fail "vellox-to-text passed a binary form"
[[ $out == *"- files were modified by this hook"* ]] ||
  fail "vellox-to-text said: $out"
cmp "$repo/About.dfm" "$about_text" || fail "About.dfm was not made text"
[ "$(commits "$repo")" = 1 ] || fail "the binary form was committed"
git -C "$repo" add About.dfm
commit "$repo" "text form" || fail "vellox-to-text failed a text form: $out"
git -C "$repo" show HEAD:About.dfm | cmp - "$about_text" ||
  fail "the committed form is not its text"
echo "check_hooks: vellox-check and vellox-to-text stop binary forms," \
     "and pass their texts"
