#!/usr/bin/env bash
# Measures whole merges of the program, `vellox-convert --merge BASE OURS
# THEIRS` as git's merge driver calls it, in two builds side by side in one
# run, on the merges that bench/make_merge_versions writes: the typical
# merge with its versions all text, all binary and migrated, the chain of
# 3,000 nested objects (27 MB of text) changed at both ends, as text and as
# binary, and the hostile form, as text and as binary. Each run merges into
# a fresh copy of OURS, and every run must exit with 0, a clean merge, or
# with 1, conflicts, for the hostile form.
#   instructions  callgrind's count of `vellox::RunMerge` (the versions'
#                 reads, the merge and the replacement of OURS; the start
#                 of the process is left out), one run of each build;
#   time          the wall time of the whole process, the least of
#                 MERGE_RUNS runs, the two builds taking turns (which of
#                 them goes first changes with each run).
# Below the table: whether both builds wrote the same bytes, and the least
# wall time of `vellox-convert --version`, the floor of starting a process.
#
# Usage: bench/merge_side_by_side.sh BASE_BUILD NEW_BUILD
#   each BUILD is a build directory holding vellox-convert (the release
#   preset's build/release, for one). Environment:
#   MERGE_VERSIONS  the make_merge_versions to write the versions with
#                   (default: the first found in NEW_BUILD/bench,
#                   BASE_BUILD/bench and this tree's build/release/bench);
#                   both builds merge the same files
#   MERGE_DIR       where the versions go (default: a temporary directory,
#                   removed at the end)
#   MERGE_RUNS      timed runs of each merge and build (default 5)
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 BASE_BUILD NEW_BUILD" >&2
  exit 2
fi
base_exe=$1/vellox-convert
new_exe=$2/vellox-convert
runs=${MERGE_RUNS:-5}
here=$(cd "$(dirname "$0")" && pwd)
for exe in "$base_exe" "$new_exe"; do
  [[ -x $exe ]] || { echo "$0: no $exe" >&2; exit 2; }
done
command -v valgrind >/dev/null || { echo "$0: needs valgrind" >&2; exit 2; }

maker=${MERGE_VERSIONS:-}
if [[ -z $maker ]]; then
  for candidate in "$2/bench/make_merge_versions" \
      "$1/bench/make_merge_versions" \
      "$here/../build/release/bench/make_merge_versions"; do
    if [[ -x $candidate ]]; then maker=$candidate; break; fi
  done
fi
[[ -n $maker && -x $maker ]] || {
  echo "$0: no make_merge_versions; build it (-DVELLOX_BUILD_BENCH=ON)" \
       "or name it in MERGE_VERSIONS" >&2
  exit 2
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
versions=${MERGE_DIR:-$work/versions}
"$maker" "$versions"

merges=(typical_text typical_binary typical_migrated chain_text chain_binary
  hostile_text hostile_binary)

# The exit codes a merge may end with: the hostile form conflicts.
expected_exit() {  # MERGE RC
  [[ $2 == 0 || ($1 == hostile_* && $2 == 1) ]]
}

# One merge by one build into a fresh copy of OURS, kept as
# $work/MERGE.SIDE.dfm; stops the script unless the merge ends as it should
# (expected_exit), its conflict lines left out. Both
# builds merge into the same path, whose length the count depends on.
merge_once() {  # SIDE EXE MERGE [COMMAND PREFIX...]
  local side=$1 exe=$2 merge=$3
  shift 3
  local dir=$versions/$merge rc=0
  cp "$dir/ours.dfm" "$work/ours.dfm"
  "$@" "$exe" --merge "$dir/base.dfm" "$work/ours.dfm" "$dir/theirs.dfm" \
    2>/dev/null || rc=$?
  if ! expected_exit "$merge" "$rc"; then
    echo "$0: $exe --merge on $merge exited with $rc" >&2
    exit 1
  fi
  mv "$work/ours.dfm" "$work/$merge.$side.dfm"
}

# The instructions callgrind counts within vellox::RunMerge.
instructions() {  # SIDE EXE MERGE
  local out=$work/callgrind.out
  merge_once "$1" "$2" "$3" valgrind --tool=callgrind --quiet \
    --callgrind-out-file="$out" --toggle-collect='vellox::RunMerge*' >&2
  local count
  count=$(sed -n 's/^summary: *//p' "$out")
  if [[ -z $count || $count == 0 ]]; then
    echo "$0: callgrind counted nothing in vellox::RunMerge of $2" >&2
    exit 1
  fi
  echo "$count"
}

# The least wall time in microseconds of a command over the runs; returns
# the command's exit code.
declare -A best
timed() {  # KEY COMMAND...
  local key=$1
  shift
  # Microseconds from bash's own clock, read without starting a process or
  # a subshell.
  local t0 t1 rc=0
  t0=${EPOCHREALTIME/[.,]/}
  "$@" || rc=$?
  t1=${EPOCHREALTIME/[.,]/}
  local took=$((10#$t1 - 10#$t0))
  if [[ -z ${best[$key]:-} ]] || ((took < best[$key])); then
    best[$key]=$took
  fi
  return "$rc"
}

with_commas() {
  echo "$1" | sed -e ':a' -e 's/\([0-9]\)\([0-9]\{3\}\)\($\|,\)/\1,\2\3/' -e 'ta'
}
milliseconds() {
  printf '%d.%03d ms' $(($1 / 1000)) $(($1 % 1000))
}

declare -A base_ir new_ir
for merge in "${merges[@]}"; do
  base_ir[$merge]=$(instructions base "$base_exe" "$merge")
  new_ir[$merge]=$(instructions new "$new_exe" "$merge")
done

# One untimed run of each first, so that the files and both programs are
# in the page cache.
for merge in "${merges[@]}"; do
  merge_once base "$base_exe" "$merge"
  merge_once new "$new_exe" "$merge"
done
declare -A exe_of=([base]=$base_exe [new]=$new_exe)
for ((run = 0; run < runs; ++run)); do
  # Who goes first changes with each run, so that neither build always
  # follows the other's file work.
  if ((run % 2 == 0)); then order=(base new); else order=(new base); fi
  for merge in "${merges[@]}"; do
    for side in "${order[@]}"; do
      exe=${exe_of[$side]}
      # The copy of OURS is made before the clock starts.
      cp "$versions/$merge/ours.dfm" "$work/ours.dfm"
      rc=0
      timed "$merge.$side" "$exe" --merge "$versions/$merge/base.dfm" \
        "$work/ours.dfm" "$versions/$merge/theirs.dfm" 2>/dev/null || rc=$?
      expected_exit "$merge" "$rc" ||
        { echo "$0: $exe --merge on $merge failed" >&2; exit 1; }
      cmp -s "$work/ours.dfm" "$work/$merge.$side.dfm" ||
        { echo "$0: $exe merged $merge differently in turn" >&2; exit 1; }
    done
  done
  for side in "${order[@]}"; do
    timed "start.$side" "${exe_of[$side]}" --version >/dev/null
  done
done

echo "| merge | base instructions | new instructions | ratio | base time | new time |"
echo "|---|---|---|---|---|---|"
for merge in "${merges[@]}"; do
  ratio=$(awk -v n="${new_ir[$merge]}" -v b="${base_ir[$merge]}" \
    'BEGIN { printf "%.3f", n / b }')
  echo "| $merge | $(with_commas "${base_ir[$merge]}")" \
       "| $(with_commas "${new_ir[$merge]}") | $ratio" \
       "| $(milliseconds "${best[$merge.base]}")" \
       "| $(milliseconds "${best[$merge.new]}") |"
done
echo
differing=()
for merge in "${merges[@]}"; do
  cmp -s "$work/$merge.base.dfm" "$work/$merge.new.dfm" ||
    differing+=("$merge")
done
if ((${#differing[@]} == 0)); then
  echo "Both builds wrote the same merged OURS for every merge."
else
  echo "The builds wrote different merged OURS for: ${differing[*]}."
fi
echo "Start-up floor (vellox-convert --version): base" \
     "$(milliseconds "${best[start.base]}"), new" \
     "$(milliseconds "${best[start.new]}")."
echo "Time: the least of $runs runs, the builds taking turns;" \
     "instructions: callgrind, within vellox::RunMerge."
