#!/usr/bin/env bash
# Ralvento as shipped (no options block): a failing server call through the stand-in application
# server returns its error without a "Cod. " reference and leaves no CallStackLog folder beside
# the host program. Runs a private copy of the host so that the folder check sees only this call.
#   inactive-ralvento.sh <win32 bin folder> <wine-run.sh>
set -euo pipefail
bin=$1 run=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/orvappserver.exe" "$bin/Ralvento.dll" "$bin/orvmemorym.dll" "$bin/ORVSYSTEM.orv" "$bin/orvappserver-test.ini" "$work/"
export ORV_BUILD_DIR=$(cd "$bin/.." && pwd)
cd "$work"
out=$("$run" "$work/orvappserver.exe" --config orvappserver-test.ini call RALVENTO.PROCESSAMENTOS.FIXUPDATES \
      COD_BANCO=999 START_CEP=01000000 END_CEP=01999999 CLEAR=false 2>&1 || true)
echo "$out"
grep -q "resultado 100: " <<<"$out" || { echo "the call did not fail as expected"; exit 1; }
if grep -q "Cod\. " <<<"$out"; then echo "a call-stack reference was appended"; exit 1; fi
if [ -e "$work/CallStackLog" ]; then echo "a CallStackLog folder was made"; exit 1; fi
echo "no reference, no folder"
