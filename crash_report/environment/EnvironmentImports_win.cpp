/*
 * Keeps one process-wide table of system entry points. It is filled either by loading the needed
 * DLLs in ResolveEnvironmentImports or, when the table is asked for before that, only from modules
 * already in the process. Take never overwrites a filled slot, so the first module in Fill's order
 * that exports a name wins. A later loading fill then only completes the slots the earlier fill
 * left empty. The resolved flag records which kind of fill has run.
 */
#include "crash_report/environment/EnvironmentImports.h"
#include "crash_report/environment/EnvironmentImports_win.h"

namespace scryer {
namespace {

EnvironmentImportTable table;
LONG resolved = 0; // 1 once filled by loading, 2 once filled from loaded modules only

// Leaves the slot alone when it is already set or the module handle is null, so a missing DLL just
// leaves its entries null.
template <class Fn> void Take(Fn& slot, HMODULE module, const char* name)
{
    if (!slot && module)
        slot = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void Fill(HMODULE (*open)(const char*))
{
    const HMODULE kernel = GetModuleHandleA("kernel32.dll");
    const HMODULE user = open("user32.dll");
    // kernel32's own copies first (Windows 7 and later): no psapi needed.
    Take(table.EnumProcessModules, kernel, "K32EnumProcessModules");
    Take(table.EnumProcesses, kernel, "K32EnumProcesses");
    Take(table.GetModuleFileNameExA, kernel, "K32GetModuleFileNameExA");
    Take(table.GetProcessMemoryInfo, kernel, "K32GetProcessMemoryInfo");
    const HMODULE psapi = open("psapi.dll");
    Take(table.EnumProcessModules, psapi, "EnumProcessModules");
    Take(table.EnumProcesses, psapi, "EnumProcesses");
    Take(table.GetModuleFileNameExA, psapi, "GetModuleFileNameExA");
    Take(table.GetProcessMemoryInfo, psapi, "GetProcessMemoryInfo");
    Take(table.QueryFullProcessImageNameA, kernel, "QueryFullProcessImageNameA");
    Take(table.CreateToolhelp32Snapshot, kernel, "CreateToolhelp32Snapshot");
    Take(table.Module32First, kernel, "Module32First");
    Take(table.Module32Next, kernel, "Module32Next");
    Take(table.Process32First, kernel, "Process32First");
    Take(table.Process32Next, kernel, "Process32Next");
    Take(table.Thread32First, kernel, "Thread32First");
    Take(table.Thread32Next, kernel, "Thread32Next");
    Take(table.GetDiskFreeSpaceExA, kernel, "GetDiskFreeSpaceExA");
    Take(table.GlobalMemoryStatusEx, kernel, "GlobalMemoryStatusEx");
    Take(table.GetTickCount64, kernel, "GetTickCount64");
    const HMODULE version = open("version.dll");
    Take(table.GetFileVersionInfoSizeA, version, "GetFileVersionInfoSizeA");
    Take(table.GetFileVersionInfoA, version, "GetFileVersionInfoA");
    Take(table.VerQueryValueA, version, "VerQueryValueA");
    const HMODULE iphlp = open("iphlpapi.dll");
    Take(table.GetAdaptersInfo, iphlp, "GetAdaptersInfo");
    Take(table.GetPerAdapterInfo, iphlp, "GetPerAdapterInfo");
    const HMODULE spool = open("winspool.drv");
    Take(table.GetDefaultPrinterA, spool, "GetDefaultPrinterA");
    Take(table.OpenPrinterA, spool, "OpenPrinterA");
    Take(table.GetPrinterDriverA, spool, "GetPrinterDriverA");
    Take(table.ClosePrinter, spool, "ClosePrinter");
    Take(table.EnumDisplayDevicesA, user, "EnumDisplayDevicesA");
    Take(table.InternalGetWindowText, user, "InternalGetWindowText");
}

HMODULE LoadForGood(const char* name) { return LoadLibraryA(name); }

HMODULE AlreadyLoaded(const char* name) { return GetModuleHandleA(name); }

} // namespace

void ResolveEnvironmentImports()
{
    // Called from the library's start, before any thread of ours processes exceptions.
    if (resolved == 1)
        return;
    Fill(LoadForGood);
    InterlockedExchange(&resolved, 1);
}

const EnvironmentImportTable& EnvironmentImports()
{
    if (resolved == 0) {
        Fill(AlreadyLoaded);
        // The compare-exchange sets 2 only while the flag is still 0, so a loading fill's 1 is
        // never replaced.
        InterlockedCompareExchange(&resolved, 2, 0);
    }
    return table;
}

} // namespace scryer
