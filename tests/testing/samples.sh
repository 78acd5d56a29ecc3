# Sourced by the build and package checks, which define fail().
# check_vellox_samples VELLOX SOURCE WORK: runs VELLOX on copies of the
# sample forms in WORK/forms and compares each text it writes with the
# committed expected text.
check_vellox_samples() {
  local vellox=$1 source=$2 work=$3 form name
  mkdir "$work/forms"
  cp "$source"/samples/*.dfm "$work/forms/"
  (cd "$work/forms" && "$vellox" '*.dfm' >"$work/vellox.out") ||
    fail "vellox failed: $(cat "$work/vellox.out")"
  for form in "$source"/samples/*.dfm; do
    name=$(basename "$form")
    cmp "$work/forms/$name.txt" "$source/samples/expected/$name.txt" ||
      fail "vellox: $name.txt differs"
  done
}
