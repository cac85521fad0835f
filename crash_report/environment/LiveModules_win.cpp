/*
 * Reports on the modules of the running process. It lists their handles, builds their records,
 * tells a program from a DLL or a run-time package, maps an address to the image that holds it and
 * finds the parent process. LiveSource implements IModuleSource over this process, and its Load
 * goes through a replaceable loader that defaults to BasicModuleInfo. Handles are carried as
 * uint32_t and turned back into HMODULE by AsModule. Entry points that may be absent come from the
 * shared import table and are checked before each use.
 */
#include "crash_report/environment/LiveModules.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/environment/EnvironmentImports_win.h"
#include "crash_report/environment/FileVersionInfo.h"
#include "crash_report/modules/IsLibraryImage.h"

namespace scryer {
namespace {

// Shared by every caller of LiveSource::Load; SetModuleInfoLoader swaps it and never leaves it
// null.
ModuleInfoLoader currentLoader = BasicModuleInfo;

HMODULE AsModule(uint32_t handle) { return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(handle)); }

std::string LoadedFileName(uint32_t handle)
{
    char name[MAX_PATH + 1] = {};
    // On failure the length is 0, so an empty name marks a handle that is not a loaded module;
    // this file uses that as its loaded test.
    const DWORD length = GetModuleFileNameA(AsModule(handle), name, MAX_PATH);
    return std::string(name, length);
}

class LiveSource final : public IModuleSource {
public:
    bool IsLoaded(uint32_t handle) const override { return handle != 0 && !LoadedFileName(handle).empty(); }

    std::vector<uint32_t> LoadedHandles() const override
    {
        const EnvironmentImportTable& api = EnvironmentImports();
        std::vector<uint32_t> handles;
        if (api.EnumProcessModules) {
            // The list can grow between the size query and the call: ask until it fits.
            std::vector<HMODULE> modules(64);
            // At most 8 tries. If the list still does not fit, or the call fails, handles stays
            // empty and the snapshot below is tried. With 4-byte handles, 64 slots offer 256
            // bytes; if 300 are needed, the buffer grows to 300/4+16 = 91 slots for the next try.
            for (int attempt = 0; attempt < 8; ++attempt) {
                DWORD needed = 0;
                const DWORD bytes = static_cast<DWORD>(modules.size() * sizeof(HMODULE));
                if (!api.EnumProcessModules(GetCurrentProcess(), modules.data(), bytes, &needed))
                    break;
                if (needed <= bytes) {
                    for (size_t i = 0; i < needed / sizeof(HMODULE); ++i)
                        handles.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(modules[i])));
                    return handles;
                }
                modules.resize(needed / sizeof(HMODULE) + 16);
            }
        }
        // Reached only when EnumProcessModules is missing or gave nothing; with neither method
        // available the result is empty.
        if (api.CreateToolhelp32Snapshot && api.Module32First && api.Module32Next) {
            const HANDLE snapshot = api.CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, GetCurrentProcessId());
            if (snapshot != INVALID_HANDLE_VALUE) {
                MODULEENTRY32 entry = {};
                entry.dwSize = sizeof entry;
                for (BOOL more = api.Module32First(snapshot, &entry); more; more = api.Module32Next(snapshot, &entry))
                    handles.push_back(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(entry.hModule)));
                CloseHandle(snapshot);
            }
        }
        return handles;
    }

    std::unique_ptr<TScryerModuleInfo> Load(uint32_t handle) const override { return currentLoader(handle); }

    bool IsValid(const TScryerModuleInfo& record) const override
    {
        // A handle that was unloaded and reused by another file fails the name check, so
        // FindModuleInfo loads its record again.
        return IsLoaded(record.handle) && SameText(ModuleFileName(record.handle), record.fileName);
    }
};

bool RunsInLibrary()
{
    // The library's own image, read in place; false when it cannot be opened.
    const std::unique_ptr<IModuleImage> image = OpenLoadedModuleImage(RunningModuleHandle());
    return image && IsLibraryImage(*image, false);
}

} // namespace

// A null loader restores BasicModuleInfo, so Load always has a function to call.
void SetModuleInfoLoader(ModuleInfoLoader loader) { currentLoader = loader ? loader : BasicModuleInfo; }

std::unique_ptr<TScryerModuleInfo> BasicModuleInfo(uint32_t handle)
{
    // Null for a handle that is not loaded, so callers insert no record for it.
    if (LoadedFileName(handle).empty())
        return nullptr;
    auto record = std::make_unique<TScryerModuleInfo>();
    record->handle = handle;
    record->fileName = ModuleFileName(handle);
    // The version resource, size and date are read from the file on disk by its name, not from the
    // mapped image.
    const FileVersionFacts facts = ReadFileVersionFacts(record->fileName);
    record->description = facts.description;
    record->version = facts.version;
    record->fileSize = FileSizeOf(record->fileName);
    record->fileDate = FileDateTime(record->fileName);
    record->kind = ModuleKindOf(handle);
    return record;
}

const IModuleSource& LiveModuleSource()
{
    static const LiveSource source;
    return source;
}

bool IsLibraryModule(uint32_t handle)
{
    const bool runningInDll = RunsInLibrary();
    const std::unique_ptr<IModuleImage> image = OpenLoadedModuleImage(handle);
    // When the handle's headers cannot be read, the answer falls back to whether this library
    // itself runs in a DLL.
    return image ? IsLibraryImage(*image, runningInDll) : runningInDll;
}

uint8_t ModuleKindOf(uint32_t handle)
{
    if (handle == 0 || LoadedFileName(handle).empty())
        return 0;
    if (!IsLibraryModule(handle))
        return 1;
    // The module is loaded: its resources are read in place, not by loading the file again.
    const HMODULE module = AsModule(handle);
    // Type 10 is RT_RCDATA. Both named resources must be present for kind 2; a DLL with only one
    // of them counts as another DLL.
    if (FindResourceA(module, "PACKAGEINFO", MAKEINTRESOURCEA(10)) &&
        FindResourceA(module, "PACKAGEOPTIONS", MAKEINTRESOURCEA(10)))
        return 2;
    return 3;
}

uint32_t ModuleOfAddress(uint32_t address)
{
    MEMORY_BASIC_INFORMATION info = {};
    // Only committed memory of a mapped image counts. The allocation base of that region is where
    // the image starts, which is the module's handle.
    if (VirtualQuery(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), &info, sizeof info) == 0 ||
        info.State != MEM_COMMIT || info.Type != MEM_IMAGE)
        return 0;
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.AllocationBase));
}

TScryerModuleInfo* ModuleInfoOfAddress(TScryerModulesList* list, uint32_t address)
{
    // An address outside any image gives handle 0, for which FindModuleInfo returns null.
    return FindModuleInfo(list, ModuleOfAddress(address), LiveModuleSource());
}

std::string MainModuleVersion() { return ReadFileVersionFacts(ModuleFileName(0)).version; }

uint32_t ParentProcessId()
{
    const EnvironmentImportTable& api = EnvironmentImports();
    if (!api.CreateToolhelp32Snapshot || !api.Process32First || !api.Process32Next)
        return 0;
    const HANDLE snapshot = api.CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    uint32_t parent = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    // The entry whose id is this process gives the parent id; 0 stays when none matches.
    for (BOOL more = api.Process32First(snapshot, &entry); more; more = api.Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId()) {
            parent = entry.th32ParentProcessID;
            break;
        }
    CloseHandle(snapshot);
    return parent;
}

} // namespace scryer
