#!/usr/bin/env bash
# Checks a server module's tables as the application server and the crash-report library's other
# modules see them: orvLibShutdown @18, orvLibEntry @19, the crash-report hook exports @1-@5,
# ExceptionManager @6, the ten event entry points @7-@16 and CallScryerLog @17 by name, nothing
# else, and DllGetMemoryManager imported from orvmemorym.dll.
#   check_exports.sh <objdump> <module.dll>
set -euo pipefail
dump=$("$1" -p "$2")
fail() { echo "$2: $1"; echo "$dump" | sed -n '/Export Address Table/,/^$/p;/Ordinal\/Name Pointer/,/^$/p'; exit 1; }
grep -Eq 'Ordinal Base[[:space:]]+1$' <<<"$dump" || fail "ordinal base is not 1" "$2"
# Name pointer entries carry the ordinal minus the base.
while read -r ordinal name; do
  grep -Eq "^[[:space:]]+\[ +$((ordinal - 1))\] $name\$" <<<"$dump" || fail "$name is not @$ordinal" "$2"
done <<'EOF_EXPORTS'
1 ScryerLog_CallCreateThread
2 ScryerLog_CallResumeThread
3 ScryerLog_CallExitThread
4 ScryerLog_CallExceptObject
5 ScryerLog_CallGeneralRaise
6 ExceptionManager
7 ScryerLog_PasswordRequestEvent
8 ScryerLog_PasswordRequestEventEx
9 ScryerLog_ExceptionNotifyEvent
10 ScryerLog_HandledExceptionNotifyEvent
11 ScryerLog_ExceptionActionNotifyEvent
12 ScryerLog_ExceptionErrorNotifyEvent
13 ScryerLog_CustomDataRequestEventEx
14 ScryerLog_AttachedFilesRequestEvent
15 ScryerLog_CustomWebFieldsRequestEvent
16 ScryerLog_CustomButtonClickEvent
17 CallScryerLog
18 orvLibShutdown
19 orvLibEntry
EOF_EXPORTS
[ "$(sed -n '/Ordinal\/Name Pointer/,/^$/p' <<<"$dump" | grep -Ec '^[[:space:]]+\[')" = 19 ] || fail "exports other than the nineteen" "$2"
awk '/DLL Name: /{dll=$3} /DllGetMemoryManager/ && dll=="orvmemorym.dll"{found=1} END{exit !found}' <<<"$dump" ||
  fail "DllGetMemoryManager is not imported from orvmemorym.dll" "$2"
echo "$dump" | sed -n '/Ordinal\/Name Pointer/,/^$/p'
echo "$dump" | sed -n '/DLL Name: orvmemorym.dll/,/^$/p'
