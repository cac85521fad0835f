#!/usr/bin/env bash
# Checks a server module's tables as the application server sees them: orvLibShutdown @18 and
# orvLibEntry @19 by name, the crash-report library's ExceptionManager @6 and CallScryerLog @17,
# and DllGetMemoryManager imported from orvmemorym.dll.
#   check_exports.sh <objdump> <module.dll>
set -euo pipefail
dump=$("$1" -p "$2")
fail() { echo "$2: $1"; echo "$dump" | sed -n '/Export Address Table/,/^$/p;/Ordinal\/Name Pointer/,/^$/p'; exit 1; }
grep -Eq 'Ordinal Base[[:space:]]+6$' <<<"$dump" || fail "ordinal base is not 6" "$2"
# Name pointer entries carry the ordinal minus the base.
grep -Eq '^[[:space:]]+\[ +0\] ExceptionManager$' <<<"$dump" || fail "ExceptionManager is not @6" "$2"
grep -Eq '^[[:space:]]+\[ +11\] CallScryerLog$' <<<"$dump" || fail "CallScryerLog is not @17" "$2"
grep -Eq '^[[:space:]]+\[ +12\] orvLibShutdown$' <<<"$dump" || fail "orvLibShutdown is not @18" "$2"
grep -Eq '^[[:space:]]+\[ +13\] orvLibEntry$' <<<"$dump" || fail "orvLibEntry is not @19" "$2"
# Nothing else, and no decorated name beside the plain ones.
[ "$(sed -n '/Ordinal\/Name Pointer/,/^$/p' <<<"$dump" | grep -Ec '^[[:space:]]+\[')" = 4 ] || fail "exports other than the four" "$2"
awk '/DLL Name: /{dll=$3} /DllGetMemoryManager/ && dll=="orvmemorym.dll"{found=1} END{exit !found}' <<<"$dump" ||
  fail "DllGetMemoryManager is not imported from orvmemorym.dll" "$2"
echo "$dump" | sed -n '/Ordinal\/Name Pointer/,/^$/p'
echo "$dump" | sed -n '/DLL Name: orvmemorym.dll/,/^$/p'
