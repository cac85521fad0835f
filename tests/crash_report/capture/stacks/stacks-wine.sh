#!/usr/bin/env bash
# Runs the call-stack tests of the active test module under Wine, then checks every frame they
# located against addr2line, which reads the module's DWARF lines independently of our data.
#   stacks-wine.sh <wine-run.sh> <test.exe> <stacks_module.dll> <addr2line> <objdump>
set -euo pipefail
run=$1 exe=$2 dll=$3 addr2line=$4 objdump=$5
cd "$(dirname "$exe")"
out=$("$run" "$exe" | tr -d '\r')
echo "$out" | grep -v '^ORACLE '
base=$("$objdump" -p "$dll" | awk '/^ImageBase/{print $2}')
checked=0
while read -r _ rva line; do
  va=$(printf '0x%X' $((0x$base + 0x$rva)))
  found=$("$addr2line" -e "$dll" "$va" | sed -E 's/ \(discriminator [0-9]+\)//; s/.*://')
  if [ "$found" != "$line" ]; then
    echo "frame at rva $rva: our line $line, addr2line $found"
    exit 1
  fi
  checked=$((checked + 1))
done < <(echo "$out" | grep '^ORACLE ' | sort -u)
[ "$checked" -gt 0 ] || { echo "no frame to check"; exit 1; }
echo "addr2line agrees on $checked frames"
