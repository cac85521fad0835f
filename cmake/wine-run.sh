#!/usr/bin/env bash
# Runs a Windows test program under Wine in a private 32-bit prefix inside the build folder
# (never ~/.wine). The prefix is made on first use; a lock keeps parallel tests from racing it.
# With --prefix-only (and ORV_BUILD_DIR naming the build folder) it only makes the prefix.
set -eu
exe=$1; shift
build=${ORV_BUILD_DIR:-$(cd "$(dirname "$exe")" && while [ ! -f CMakeCache.txt ] && [ "$PWD" != / ]; do cd ..; done; pwd)}
export WINEPREFIX="$build/wineprefix" WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/.orv-ready" ]; then
  mkdir -p "$build"
  exec 9>"$build/.wineprefix.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.orv-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    touch "$WINEPREFIX/.orv-ready"
  fi
  flock -u 9
fi
[ "$exe" != --prefix-only ] || exit 0
# The prefix's server is started here with no terminal or pipe of ours, so that it never keeps the
# first test's output open (ctest would wait for it until every other test has ended).
wineserver -p3 </dev/null >/dev/null 2>&1 || true
[ -t 1 ] && exec wine "$exe" "$@"
# Wine's own background programs (services, the desktop) start with whichever program needs them
# first and inherit its output: a pipe of ctest's would stay open, and that test be held, until they
# end with the last program of the session. So the output goes through files, copied out at the end.
out=$(mktemp) err=$(mktemp)
trap 'cat "$out"; cat "$err" >&2; rm -f "$out" "$err"' EXIT
{ exec 3<&0; } 2>/dev/null || exec 3</dev/null
wine "$exe" "$@" <&3 >"$out" 2>"$err" 3<&- &
program=$!
exec 3<&-
# Stopping this script stops the program, as when the script was the program itself.
trap 'kill "$program" 2>/dev/null || true; exit 143' TERM INT HUP
rc=0
wait "$program" || rc=$?
exit $rc
