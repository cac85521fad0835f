#!/usr/bin/env bash
# Checks that a program or DLL imports only libraries every Windows has, plus the outside
# components named after it: whatever else it imports would have to travel with it.
#   check_imports.sh <objdump> <program-or-dll> [outside.dll ...]
set -euo pipefail
objdump=$1 file=$2
shift 2
system="kernel32 user32 gdi32 advapi32 comctl32 comdlg32 shell32 shlwapi ole32 oleaut32 msvcrt ws2_32
  wsock32 odbc32 msimg32 version winmm psapi iphlpapi wininet mpr winspool.drv imm32 rpcrt4 dbghelp
  crypt32 secur32 netapi32 uxtheme ntdll"
allowed=" "
for name in $system; do
  [[ $name == *.* ]] || name=$name.dll
  allowed+="$name "
done
for name in "$@"; do
  allowed+="${name,,} "
done

imports=$("$objdump" -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r' | sort -fu)
[[ -n $imports ]] || { echo "$file: no import table read"; exit 1; }
bad=0
while read -r dll; do
  if [[ $allowed != *" ${dll,,} "* ]]; then
    echo "$file imports $dll, which does not ship with Windows"
    bad=1
  fi
done <<<"$imports"
echo "$file imports:" $imports
exit $bad
