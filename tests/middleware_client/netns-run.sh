#!/bin/sh
# Runs a test program inside a private network namespace whose loopback also carries
# 255.255.255.255, so a real broadcast never leaves the namespace. A Windows program runs under
# Wine with a throwaway prefix (the build prefix's registry and files), so that its wineserver,
# which owns the sockets, starts inside the namespace too. Exit 77: namespaces refused.
# Usage: netns-run.sh <program> <build folder>
set -eu
program=$1 build=$2
unshare -rn true 2>/dev/null || { echo "user namespaces refused here: skipped"; exit 77; }
case "$program" in
*.exe)
  [ -f "$build/wineprefix/.orv-ready" ] || { echo "no Wine prefix in $build yet: skipped"; exit 77; }
  prefix=$(sh "$(dirname "$0")/scratch-wineprefix.sh" "$build" netns)
  trap 'rm -rf "$prefix"' EXIT
  run="WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all wine"
  stop="WINEPREFIX=$prefix wineserver -k"
  ;;
*) run="" stop="true" ;;
esac
unshare -rn sh -c '
  ip link set lo up && ip route add 255.255.255.255/32 dev lo src 127.0.0.1 || { echo "no route in namespace: skipped"; exit 77; }
  export ORV_PRIVATE_NETNS=1; unset ORV_TEST_LOOPBACK_ONLY # nothing leaves this namespace
  eval "$1 \"\$2\""; status=$?
  eval "$3" 2>/dev/null
  exit $status' netns "$run" "$program" "$stop"
