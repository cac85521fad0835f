#!/bin/sh
# Runs the torture launcher under Wine in a throwaway prefix whose crash handler shows no dialog.
# Where the machine allows a private mount namespace, the run happens inside one: a 256 KB tmpfs
# stands for a full disk (TORTURE_FULL) and a read-only bind mount for a log folder that cannot be
# written (TORTURE_READONLY); Wine's server starts inside, so it sees both. Elsewhere the read-only
# folder is one without write permission; a case whose folder cannot be made is skipped, saying so.
# Usage: torture.sh <launcher.exe> <build folder>
set -eu
launcher=$1 build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

if [ "${TORTURE_NAMESPACE:-}" = "" ]; then
  # The build's prefix, made as every Wine test makes it on first use.
  ORV_BUILD_DIR=$build "$here/../../../../cmake/wine-run.sh" --prefix-only
  if unshare -rm true 2>/dev/null; then
    TORTURE_NAMESPACE=1 exec unshare -rm sh "$0" "$@"
  fi
  echo "no private mount namespace here: the full-disk case is skipped"
  TORTURE_NAMESPACE=0
fi

work=$(mktemp -d)
prefix=
cleanup() {
  [ -z "$prefix" ] || WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  umount "$work/full" "$work/readonly" 2>/dev/null || true
  chmod -R u+w "$work"
  rm -rf "$work" ${prefix:+"$prefix"}
}
trap cleanup EXIT
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

mkdir "$work/readonly" "$work/full"
if [ "$TORTURE_NAMESPACE" = 1 ] && mount -t tmpfs -o size=256k tmpfs "$work/full"; then
  export TORTURE_FULL=$(winpath "$work/full")
else
  echo "no tiny file system could be mounted here: the full-disk case is skipped"
fi
if [ "$TORTURE_NAMESPACE" = 1 ]; then
  mount --bind "$work/readonly" "$work/readonly" && mount -o remount,bind,ro "$work/readonly" || true
else
  chmod 555 "$work/readonly"
fi
# Only a folder that really refuses files stands for one (root writes through permissions).
if touch "$work/readonly/probe" 2>/dev/null; then
  rm -f "$work/readonly/probe"
  echo "no read-only folder could be made here: the read-only case is skipped"
else
  export TORTURE_READONLY=$(winpath "$work/readonly")
fi

prefix=$(sh "$here/../../../middleware_client/scratch-wineprefix.sh" "$build" torture)
# An unhandled fault that still reaches the system must not open winedbg's crash dialog.
printf '\n[Software\\\\Wine\\\\WineDbg]\n"ShowCrashDialog"=dword:00000000\n' >>"$prefix/user.reg"
status=0
WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine "$launcher" || status=$?
exit $status
