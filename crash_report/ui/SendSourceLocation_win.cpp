/*
 * Sends a packed source location as one mailslot message to the slot named ScryerLog plus the id
 * of a listening parent process, or plus 0. EnvironmentId takes the parent's id when the parent
 * has a window that ProcessHasWindowOfClass accepts, and lets that parent take the foreground.
 * When no such slot exists, the open fails and nothing is sent.
 */
#include "crash_report/base/ProcessWindows.h"
#include "crash_report/ui/CallStackPageRows.h"
#include "crash_report/ui/DetailPages.h"

#include <windows.h>
#include <tlhelp32.h>

#include <string>

namespace scryer {
namespace {

DWORD ParentProcessId()
{
    // Walks a process snapshot to find this process's entry; the result is 0 when the snapshot
    // fails or the entry is not found.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            parent = entry.th32ParentProcessID;
            break;
        }
    CloseHandle(snapshot);
    return parent;
}

// The development environment that started the program listens under its own id; any other
// parent means the plain slot 0.
DWORD EnvironmentId()
{
    const DWORD parent = ParentProcessId();
    if (!parent || !ProcessHasWindowOfClass(parent))
        return 0;
    using AllowFunction = BOOL(WINAPI*)(DWORD);
    // Looked up at run time and skipped when user32 lacks it.
    if (auto allow = reinterpret_cast<AllowFunction>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "AllowSetForegroundWindow"))))
        allow(parent);
    return parent;
}

} // namespace

void SendSourceLocation(const std::string& unit, const std::string& className, const std::string& procedure,
                        int32_t line, int32_t offset, uint32_t moduleValue1, uint32_t moduleValue2)
{
    const auto record = PackSourceLocation(unit, className, procedure, line, offset, moduleValue1, moduleValue2);
    const std::string slot = "\\\\.\\mailslot\\ScryerLog" + std::to_string(EnvironmentId());
    HANDLE file = CreateFileA(slot.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr);
    CloseHandle(file);
}

} // namespace scryer
