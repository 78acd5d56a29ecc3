#!/bin/sh
# Starts and stops the Wine session that the Windows end-to-end runs share,
# so that a run of vellox.exe costs tens of milliseconds instead of seconds:
#
#   tests/cli/wine-session.sh start DIR
#   tests/cli/wine-session.sh stop DIR
#
# DIR/prefix is the Wine prefix, created on first use; one persistent
# wineserver serves it until "stop". DIR/locale holds UTF-8 locales (made
# with localedef where their sources are installed): Japanese, through which
# Wine runs a program under code page 932 with correctly mapped file names,
# and those of the other code pages the runs compare (zh_CN, ko_KR, zh_TW,
# ru_RU, el_GR, th_TH). In between, run wine with WINEPREFIX=DIR/prefix and
# WINEDEBUG=-all; use LOCPATH=DIR/locale with LC_ALL=ja_JP.UTF-8 for a
# Japanese run.
set -eu

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$(mkdir -p "$2" && cd "$2" && pwd)
WINEPREFIX=$dir/prefix
WINEDEBUG=-all
# No offer to install the .NET and HTML runtimes while the prefix is made.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

case $action in
  start)
    mkdir -p "$WINEPREFIX"
    # The server starts first, so that booting the prefix and every later
    # run attach to this one and it outlives them all.
    # Its output goes nowhere, so that it holds no pipe of the caller open.
    # One already running serves as well.
    wineserver -p </dev/null >/dev/null 2>&1 || true
    if [ ! -f "$WINEPREFIX/.vellox-ready" ]; then
      wineboot -i </dev/null >/dev/null 2>&1
      touch "$WINEPREFIX/.vellox-ready"
    else
      # The first program of a session starts Wine's own services, which
      # inherit its standard handles and keep them open; here they get
      # nothing, so no test's pipe stays open after its run.
      wineboot </dev/null >/dev/null 2>&1
    fi
    # The UTF-8 locales the code page runs take.
    for locale in ja_JP zh_CN ko_KR zh_TW ru_RU el_GR th_TH; do
      if [ ! -f "$dir/locale/$locale.UTF-8/LC_CTYPE" ]; then
        mkdir -p "$dir/locale"
        # localedef may warn and still make the locale; the result decides.
        localedef -i "$locale" -f UTF-8 "$dir/locale/$locale.UTF-8" \
          >/dev/null 2>&1 || true
        if [ ! -f "$dir/locale/$locale.UTF-8/LC_CTYPE" ]; then
          echo "wine-session: no $locale locale (install 'locales')" >&2
        fi
      fi
    done
    ;;
  stop)
    # Ends the server and whatever Wine processes still hang on to it.
    wineserver -k 2>/dev/null || true
    ;;
  *)
    usage
    ;;
esac
