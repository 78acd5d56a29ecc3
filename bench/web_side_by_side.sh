#!/usr/bin/env bash
# The JavaScript module in Node beside the native library, on the same
# forms, in one run: bench/api_time (the C API of a native build) and
# bench/api_time.mjs (the module of the web build) time one pass over each
# set of forms, to text and back to binary, and take turns, WEB_RUNS times
# each (which goes first changes with each round). The table gives each
# side's least time and their ratio, web over native. Each side is timed
# as its caller has it: the module copies each form into its memory and
# each result out into a new array. The rows "alone" time the module's
# conversion without those copies (the input in its memory, the result
# freed there), beside the same native time.
#   typical   the typical form of bench/typical_form.h (160 KB of text)
#   varied    the forms of bench/make_form_tree below 100 KB: WEB_FORMS
#             forms (default 1000) of the shapes of real projects' forms,
#             2 to 50 KB each, but for
#   pictures  the few among them that carry a picture of 100 KB to 2 MB
#
# Usage: bench/web_side_by_side.sh NATIVE_BUILD WEB_BUILD
#   NATIVE_BUILD  a build with the benchmarks on (-DVELLOX_BUILD_BENCH=ON),
#                 holding bench/api_time, make_form_tree, make_merge_versions
#   WEB_BUILD     the web preset's build/web, holding vellox.mjs
# Environment: WEB_RUNS rounds (default 3), WEB_FORMS, WEB_DIR where the
# forms go (default: a temporary directory, removed at the end).
set -euo pipefail

if (($# != 2)); then
  echo "usage: $0 NATIVE_BUILD WEB_BUILD" >&2
  exit 2
fi
native=$1/bench
module=$2/vellox.mjs
here=$(cd "$(dirname "$0")" && pwd)
runs=${WEB_RUNS:-3}
for exe in api_time make_form_tree make_merge_versions; do
  [[ -x $native/$exe ]] || { echo "$0: no $native/$exe" >&2; exit 2; }
done
[[ -f $module ]] || { echo "$0: no $module" >&2; exit 2; }

dir=${WEB_DIR:-}
if [[ -z $dir ]]; then
  dir=$(mktemp -d)
  trap 'rm -rf "$dir"' EXIT
fi
"$native/make_merge_versions" "$dir/merges"
"$native/make_form_tree" "$dir/tree" "${WEB_FORMS:-1000}" forms
list() { find "$dir/tree" -name '*.dfm' "$@" | LC_ALL=C sort | paste -sd,; }
sets=("typical=$dir/merges/typical_binary/base.dfm"
      "varied=$(list -size -100k)")
# A small tree may hold no picture.
pictures=$(list -size +99k)
[[ -z $pictures ]] || sets+=("pictures=$pictures")

results=$dir/results
: >"$results"
for ((round = 0; round < runs; ++round)); do
  if ((round % 2 == 0)); then
    order=(native web)
  else
    order=(web native)
  fi
  for side in "${order[@]}"; do
    if [[ $side == native ]]; then
      "$native/api_time" "${sets[@]}"
    else
      node "$here/api_time.mjs" "$module" "${sets[@]}"
    fi | sed "s/^/$side /" >>"$results"
  done
done

echo "node $(node --version), $(nproc) cores; the least of $runs rounds," \
     "microseconds a pass"
awk '
  { key = $2 " " $3
    if (!(key in seen)) { seen[key] = 1; keys[++n] = key }
    if (!((key, $1) in best) || $4 < best[key, $1]) best[key, $1] = $4 }
  END {
    # The conversion alone has no native line of its own: the native side
    # never copies its result out.
    for (i = 1; i <= n; ++i) {
      split(keys[i], k, " ")
      if (k[2] ~ /-alone$/) {
        base = k[1] " " substr(k[2], 1, length(k[2]) - 6)
        best[keys[i], "native"] = best[base, "native"]
      }
    }
    printf "| %-8s | %-9s | %12s | %12s | %5s |\n", "forms", "direction",
           "native", "web", "ratio"
    printf "|----------|-----------|--------------|--------------|-------|\n"
    for (i = 1; i <= n; ++i) {
      split(keys[i], k, " ")
      printf "| %-8s | %-9s | %12.1f | %12.1f | %5.2f |\n", k[1],
             "to " k[2], best[keys[i], "native"], best[keys[i], "web"],
             best[keys[i], "web"] / best[keys[i], "native"]
    }
  }' "$results"
