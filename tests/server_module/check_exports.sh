#!/usr/bin/env bash
# Checks a server module's tables as the application server sees them: orvLibShutdown @18 and
# orvLibEntry @19 by name, the crash-report library's ExceptionManager @6, its ten event entry
# points @7 to @16 and CallScryerLog @17,
# and DllGetMemoryManager imported from orvmemorym.dll.
#   check_exports.sh <objdump> <module.dll>
set -euo pipefail
dump=$("$1" -p "$2")
fail() { echo "$2: $1"; echo "$dump" | sed -n '/Export Address Table/,/^$/p;/Ordinal\/Name Pointer/,/^$/p'; exit 1; }
grep -Eq 'Ordinal Base[[:space:]]+6$' <<<"$dump" || fail "ordinal base is not 6" "$2"
# Name pointer entries carry the ordinal minus the base.
grep -Eq '^[[:space:]]+\[ +0\] ExceptionManager$' <<<"$dump" || fail "ExceptionManager is not @6" "$2"
grep -Eq '^[[:space:]]+\[ +1\] ScryerLog_PasswordRequestEvent$' <<<"$dump" || fail "ScryerLog_PasswordRequestEvent is not @7" "$2"
grep -Eq '^[[:space:]]+\[ +2\] ScryerLog_PasswordRequestEventEx$' <<<"$dump" || fail "ScryerLog_PasswordRequestEventEx is not @8" "$2"
grep -Eq '^[[:space:]]+\[ +3\] ScryerLog_ExceptionNotifyEvent$' <<<"$dump" || fail "ScryerLog_ExceptionNotifyEvent is not @9" "$2"
grep -Eq '^[[:space:]]+\[ +4\] ScryerLog_HandledExceptionNotifyEvent$' <<<"$dump" || fail "ScryerLog_HandledExceptionNotifyEvent is not @10" "$2"
grep -Eq '^[[:space:]]+\[ +5\] ScryerLog_ExceptionActionNotifyEvent$' <<<"$dump" || fail "ScryerLog_ExceptionActionNotifyEvent is not @11" "$2"
grep -Eq '^[[:space:]]+\[ +6\] ScryerLog_ExceptionErrorNotifyEvent$' <<<"$dump" || fail "ScryerLog_ExceptionErrorNotifyEvent is not @12" "$2"
grep -Eq '^[[:space:]]+\[ +7\] ScryerLog_CustomDataRequestEventEx$' <<<"$dump" || fail "ScryerLog_CustomDataRequestEventEx is not @13" "$2"
grep -Eq '^[[:space:]]+\[ +8\] ScryerLog_AttachedFilesRequestEvent$' <<<"$dump" || fail "ScryerLog_AttachedFilesRequestEvent is not @14" "$2"
grep -Eq '^[[:space:]]+\[ +9\] ScryerLog_CustomWebFieldsRequestEvent$' <<<"$dump" || fail "ScryerLog_CustomWebFieldsRequestEvent is not @15" "$2"
grep -Eq '^[[:space:]]+\[ +10\] ScryerLog_CustomButtonClickEvent$' <<<"$dump" || fail "ScryerLog_CustomButtonClickEvent is not @16" "$2"
grep -Eq '^[[:space:]]+\[ +11\] CallScryerLog$' <<<"$dump" || fail "CallScryerLog is not @17" "$2"
grep -Eq '^[[:space:]]+\[ +12\] orvLibShutdown$' <<<"$dump" || fail "orvLibShutdown is not @18" "$2"
grep -Eq '^[[:space:]]+\[ +13\] orvLibEntry$' <<<"$dump" || fail "orvLibEntry is not @19" "$2"
# Nothing else, and no decorated name beside the plain ones.
[ "$(sed -n '/Ordinal\/Name Pointer/,/^$/p' <<<"$dump" | grep -Ec '^[[:space:]]+\[')" = 14 ] || fail "exports other than the fourteen" "$2"
awk '/DLL Name: /{dll=$3} /DllGetMemoryManager/ && dll=="orvmemorym.dll"{found=1} END{exit !found}' <<<"$dump" ||
  fail "DllGetMemoryManager is not imported from orvmemorym.dll" "$2"
echo "$dump" | sed -n '/Ordinal\/Name Pointer/,/^$/p'
echo "$dump" | sed -n '/DLL Name: orvmemorym.dll/,/^$/p'
