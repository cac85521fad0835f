/*
 * Fills the processes list with the machine's processes on Windows, choosing by system version how
 * each record is made. On NT4 the ids come from EnumProcesses, and each process is opened to read
 * its file name, priority and working set. Later systems walk a process snapshot: before Vista
 * each process is opened the same way, with the snapshot name as fallback; from Vista on, the
 * snapshot entry is taken as it is and only the full path is looked up. The list is sorted by id
 * before threads are counted, because CountThreadsPerOwner searches it by id.
 */
#include "crash_report/environment/ProcessesListRefresh.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/FileNameText.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/base/WindowsVersion.h"
#include "crash_report/environment/EnvironmentImports_win.h"
#include "crash_report/environment/FileVersionInfo.h"
#include "crash_report/environment/ProcessTexts.h"

#include <memory>

namespace scryer {
namespace {

// These are PROCESS_QUERY_INFORMATION with PROCESS_VM_READ; kQueryLimited is
// PROCESS_QUERY_LIMITED_INFORMATION, which needs less access.
const DWORD kQueryAndRead = 0x0410;
const DWORD kQueryLimited = 0x1000;

void AddRecord(TScryerProcessesList& list, uint32_t pid, const std::string& name, uint32_t priority, uint32_t memory,
               uint32_t threads, bool withVersion)
{
    auto record = std::make_unique<TScryerProcessInfo>();
    record->processId = pid;
    record->fileName = name;
    // The version resource is read using the name as a path, so callers skip it for names that are
    // not file names.
    if (withVersion) {
        const FileVersionFacts facts = ReadFileVersionFacts(name);
        record->description = facts.description;
        record->version = facts.version;
    }
    record->priorityClass = priority;
    record->memory = memory;
    record->threads = threads;
    list.Add(std::move(record));
}

// Opened for query and read: its own file name, priority and working set.
void AddById(TScryerProcessesList& list, uint32_t pid, const std::string& givenName)
{
    const EnvironmentImportTable& api = EnvironmentImports();
    const HANDLE process = OpenProcess(kQueryAndRead, FALSE, pid);
    // A process that cannot be opened is left out.
    if (!process)
        return;
    std::string name;
    char buffer[MAX_PATH + 1] = {};
    if (api.GetModuleFileNameExA && api.GetModuleFileNameExA(process, nullptr, buffer, MAX_PATH) > 0)
        name = buffer;
    else
        name = givenName;
    // A name that is empty after trimming leaves the process out.
    name = Trim(name);
    if (!name.empty()) {
        uint32_t memory = 0;
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        if (api.GetProcessMemoryInfo && api.GetProcessMemoryInfo(process, &counters, sizeof counters))
            memory = static_cast<uint32_t>(counters.WorkingSetSize);
        // Threads start at 0 here and are filled in by CountThreads after sorting. A failed
        // GetPriorityClass gives 0.
        AddRecord(list, pid, name, GetPriorityClass(process), memory, 0, true);
    }
    CloseHandle(process);
}

std::string FullPathOf(uint32_t pid, const std::string& exeName)
{
    const EnvironmentImportTable& api = EnvironmentImports();
    if (api.QueryFullProcessImageNameA) {
        // Much faster than a module snapshot per process, and works for more processes.
        if (const HANDLE process = OpenProcess(kQueryLimited, FALSE, pid)) {
            char buffer[MAX_PATH + 1] = {};
            DWORD size = MAX_PATH;
            const BOOL found = api.QueryFullProcessImageNameA(process, 0, buffer, &size);
            CloseHandle(process);
            // The full path is accepted only when its file name matches the snapshot's name;
            // otherwise the module snapshot is tried.
            if (found && size > 0 && SameText(ExtractFileName(std::string(buffer, size)), exeName))
                return Trim(std::string(buffer, size));
        }
    }
    if (!api.CreateToolhelp32Snapshot || !api.Module32First || !api.Module32Next)
        return exeName;
    const HANDLE snapshot = api.CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, pid);
    if (snapshot == INVALID_HANDLE_VALUE)
        return exeName;
    std::string path = exeName;
    MODULEENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    // The module whose name matches the program's file gives its full path; when none matches, the
    // plain name is returned.
    for (BOOL more = api.Module32First(snapshot, &entry); more; more = api.Module32Next(snapshot, &entry))
        if (SameText(entry.szModule, exeName)) {
            path = Trim(entry.szExePath);
            break;
        }
    CloseHandle(snapshot);
    return path;
}

void AddFromEntry(TScryerProcessesList& list, const PROCESSENTRY32& entry)
{
    std::string name = entry.szExeFile;
    const bool hasExtension = !ExtractFileExt(name).empty();
    // Names without an extension are kept as given and get no version.
    if (hasExtension)
        name = FullPathOf(entry.th32ProcessID, name);
    // Memory stays 0 on this path; the thread count comes from the entry.
    AddRecord(list, entry.th32ProcessID, name, PriorityClassOfBasePriority(entry.pcPriClassBase), 0, entry.cntThreads,
              hasExtension);
}

void CountThreads(TScryerProcessesList& list)
{
    const EnvironmentImportTable& api = EnvironmentImports();
    if (!api.CreateToolhelp32Snapshot || !api.Thread32First || !api.Thread32Next)
        return;
    const HANDLE snapshot = api.CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    std::vector<uint32_t> owners;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = api.Thread32First(snapshot, &entry); more; more = api.Thread32Next(snapshot, &entry))
        owners.push_back(entry.th32OwnerProcessID);
    CloseHandle(snapshot);
    // The list must already be sorted by id here.
    CountThreadsPerOwner(list, owners);
}

} // namespace

void RefreshProcessesList(TScryerProcessesList& list)
{
    list.Clear();
    const EnvironmentImportTable& api = EnvironmentImports();
    const OsVersion os = CurrentOsVersion();
    bool fromEntries = false;
    if (IsWinNT4(os)) {
        if (api.EnumProcesses) {
            // Up to 1025 ids; the returned byte count tells how many were written.
            DWORD ids[1025] = {};
            DWORD bytes = 0;
            if (api.EnumProcesses(ids, sizeof ids, &bytes))
                for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i)
                    AddById(list, ids[i], std::string());
        }
    } else if (api.CreateToolhelp32Snapshot && api.Process32First && api.Process32Next) {
        // From Vista on, the entries supply priority and threads themselves, so threads are not
        // counted again below.
        fromEntries = IsVistaOrLater();
        const HANDLE snapshot = api.CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot != INVALID_HANDLE_VALUE) {
            PROCESSENTRY32 entry = {};
            entry.dwSize = sizeof entry;
            for (BOOL more = api.Process32First(snapshot, &entry); more; more = api.Process32Next(snapshot, &entry)) {
                if (fromEntries)
                    AddFromEntry(list, entry);
                else
                    AddById(list, entry.th32ProcessID, entry.szExeFile);
            }
            CloseHandle(snapshot);
        }
    }
    list.Sort([](const TScryerProcessInfo& a, const TScryerProcessInfo& b) { return a.processId < b.processId; });
    if (!fromEntries)
        CountThreads(list);
}

} // namespace scryer
