#!/bin/sh
# Starts and stops the Wine session that the Windows end-to-end runs share:
# one prefix, created on first use, and one persistent wineserver, so that a
# run of vellox.exe costs tens of milliseconds instead of seconds.
#
#   tests/cli/wine-session.sh start PREFIX
#   tests/cli/wine-session.sh stop PREFIX
#
# Callers run wine with the same WINEPREFIX (and WINEDEBUG=-all) in between.
set -eu

usage() {
  echo "usage: $0 start|stop PREFIX" >&2
  exit 2
}
[ $# -eq 2 ] || usage
action=$1
WINEPREFIX=$(mkdir -p "$2" && cd "$2" && pwd)
WINEDEBUG=-all
# No offer to install the .NET and HTML runtimes while the prefix is made.
WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES

case $action in
  start)
    # The server starts first, so that booting the prefix and every later
    # run attach to this one and it outlives them all.
    wineserver -p || true  # one already running serves as well
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot -i >/dev/null 2>&1
    fi
    ;;
  stop)
    # Ends the server and whatever Wine processes still hang on to it.
    wineserver -k 2>/dev/null || true
    ;;
  *)
    usage
    ;;
esac
