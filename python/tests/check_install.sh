#!/usr/bin/env bash
# pip installs the module from a copy of python/ into a fresh venv, offline,
# and loads the library from each place the module looks, in its order:
# VELLOX_LIBRARY, beside the module, the install prefix recorded at build.
# Usage: check_install.sh SOURCE_DIR WORK_DIR LIBRARY
set -euo pipefail
source_dir=$1 work=$2 library=$3
fail() { echo "check_install: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/src" "$work/prefix/lib"
# A copy, since setuptools builds in the tree it is given.
cp -r "$source_dir/python/pyproject.toml" "$source_dir/python/setup.py" \
  "$source_dir/python/README.md" "$source_dir/python/vellox" "$work/src"
rm -rf "$work/src/vellox/__pycache__"
# The prefix as cmake --install leaves it, under the unversioned name.
cp "$library" "$work/prefix/lib/libvellox.so"

/usr/bin/python3 -m venv --system-site-packages "$work/venv"
VELLOX_INSTALL_PREFIX=$work/prefix "$work/venv/bin/python" -m pip install \
  -q --no-build-isolation --no-index "$work/src"

loaded() {  # the version and the file of the library the module loads
  (cd "$work" && env -u PYTHONPATH "$@" "$work/venv/bin/python" -c '
import vellox, vellox._capi as c
assert vellox.__file__.startswith("'"$work/venv"'"), vellox.__file__
print(vellox.version(), c.lib()._name)')
}
site=$("$work/venv/bin/python" -c \
  'import sysconfig; print(sysconfig.get_paths()["purelib"])')

got=$(loaded env -u VELLOX_LIBRARY)
[ "$got" = "1.0.0 $work/prefix/lib/libvellox.so" ] ||
  fail "from the recorded prefix: got '$got'"
cp "$library" "$site/vellox/libvellox.so"
got=$(loaded env -u VELLOX_LIBRARY)
[ "$got" = "1.0.0 $site/vellox/libvellox.so" ] ||
  fail "beside the module: got '$got'"
got=$(loaded env VELLOX_LIBRARY="$library")
[ "$got" = "1.0.0 $library" ] || fail "from VELLOX_LIBRARY: got '$got'"
if err=$(loaded env VELLOX_LIBRARY="$work/none.so" 2>&1); then
  fail "a VELLOX_LIBRARY that names no file loaded: $err"
fi
grep -q "libvellox was not found; set VELLOX_LIBRARY" <<<"$err" ||
  fail "a VELLOX_LIBRARY that names no file: $err"
echo "check_install: installed offline; loaded from the recorded prefix," \
     "beside the module and from VELLOX_LIBRARY"
