#!/bin/sh
# Client settings under Wine in a throwaway prefix (its own registry; the build prefix's files):
# the key is created when missing, registry values of either type are read, orvclient.ini beside
# the program overrides them key by key.
# Usage: settings-wine.sh <orvcfgdump.exe> <build folder> <wine-run.sh>
set -eu
dump=$1 build=$2 winerun=$3
"$winerun" "$dump" >/dev/null # makes the build prefix if it is not there yet
prefix=$(sh "$(dirname "$0")/scratch-wineprefix.sh" "$build" settings)
folder=$(mktemp -d "$build/settings-program.XXXXXX")
cleanup() { WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$prefix" "$folder"; }
trap cleanup EXIT
cp "$dump" "$folder/orvcfgdump.exe"
export WINEPREFIX="$prefix" WINEARCH=win32 WINEDEBUG=-all
reg() { wine reg "$@" >/dev/null 2>&1; }
check() {
  got=$(wine "$folder/orvcfgdump.exe" | tr -d '\r')
  if [ "$got" != "$1" ]; then echo "FAIL ($2)"; echo " expected: $1"; echo " got:      $got"; exit 1; fi
  echo "ok: $2"
}
reg delete 'HKCU\SOFTWARE\KESTRAL' /f || true
check "DEBUG=0 FORCEADDRESS= REQUESTCOMPRESSION=0 TIMEOUT=600000 USERTIMEOUT=1800000" "nothing configured"
reg query 'HKCU\SOFTWARE\KESTRAL\HOLM' || { echo "FAIL: the key was not created"; exit 1; }
echo "ok: key created"
reg add 'HKCU\SOFTWARE\KESTRAL\HOLM\CLIENT' /v TIMEOUT /t REG_DWORD /d 1234 /f
reg add 'HKCU\SOFTWARE\KESTRAL\HOLM\CLIENT' /v DEBUG /t REG_SZ /d 2 /f
reg add 'HKCU\SOFTWARE\KESTRAL\HOLM\CLIENT' /v USERTIMEOUT /t REG_DWORD /d 0 /f
reg add 'HKCU\SOFTWARE\KESTRAL\HOLM\CLIENT' /v FORCEADDRESS /t REG_SZ /d '127.0.0.1:7001' /f
check "DEBUG=1 FORCEADDRESS=127.0.0.1:7001 REQUESTCOMPRESSION=0 TIMEOUT=1234 USERTIMEOUT=1800000" "registry values"
printf '[CLIENT]\r\nTIMEOUT=5000\r\n' > "$folder/orvclient.ini"
check "DEBUG=1 FORCEADDRESS=127.0.0.1:7001 REQUESTCOMPRESSION=0 TIMEOUT=5000 USERTIMEOUT=1800000" "ini over registry"
