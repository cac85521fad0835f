#!/usr/bin/env bash
# on-screen.sh <WxHxD|-> <dll-overrides|-> <program.exe> [args...]
# Runs a Windows test program under Wine on a private Xvfb screen of the given size and depth
# (or on $DISPLAY for "-"), with extra Wine DLL overrides (e.g. msimg32=d). Wine keeps what it
# learnt about the screen in its prefix, so each kind of screen gets a prefix of its own.
set -eu
screen=$1 overrides=$2 exe=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
if [ "$screen" = - ] && [ "$overrides" = - ]; then
  exec "$here/../../cmake/wine-run.sh" "$exe" "$@"
fi
build=$(cd "$(dirname "$exe")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)
kind=$(echo "$screen-$overrides" | tr -c 'A-Za-z0-9\n' '_')
screens=$build/screens/$kind

# One program at a time on a kind of screen: programs sharing the prefix would share its Wine
# session, whose desktop lives on the first one's X screen (the other's drawing then fails). Only
# this script holds the lock: what it starts gets no copy of it.
mkdir -p "$screens"
exec 8>"$screens/.in-use.lock"
flock 8

xvfb_pid=
cleanup() { if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi; }
trap cleanup EXIT
if [ "$screen" != - ]; then
  . "$here/../../scripts/xvfb.sh"
  start_xvfb 200 260 "$screen" 8>&- || { echo "no free X display" >&2; exit 1; }
fi

# The shared runner makes a prefix for this kind of screen on first use (listing the tests is
# enough); the run itself goes straight to wine, which keeps the extra DLL overrides.
export ORV_BUILD_DIR=$screens
"$here/../../cmake/wine-run.sh" "$exe" --gtest_list_tests >/dev/null 2>&1 8>&- || true
export WINEPREFIX="$screens/wineprefix" WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ "$overrides" != - ]; then WINEDLLOVERRIDES="$WINEDLLOVERRIDES;$overrides"; fi
status=0
wine "$exe" "$@" 8>&- || status=$?
wineserver -k 2>/dev/null 8>&- || true
exit $status
