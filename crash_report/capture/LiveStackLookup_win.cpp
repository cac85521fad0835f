/*
 * Gives the stack scans a view of the running process. LiveAddressSpace answers readability and
 * module questions through VirtualQuery, keeping the last eight regions in a round-robin cache,
 * and copies memory under a fault guard. LiveModuleRecords holds a recursive lock on the library's
 * module list for its whole life. For a handle it returns a record checked against the file loaded
 * there now; stale records go to a retired list, so pointers already handed out stay valid.
 * DropChangedLibraryModules takes the same lock.
 */
#include "crash_report/capture/LiveStackLookup.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/ReadableProtection_win.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/environment/FileVersionInfo.h"
#include "crash_report/environment/ModulesListRefresh.h"
#include "crash_report/modules/FindModuleInfo.h"

#include <windows.h>

#include <cstring>
#include <mutex>

namespace scryer {
namespace {

struct Region {
    uint64_t start = 0;
    uint64_t end = 0; // exclusive; empty region: nothing cached
    bool readable = false;
    uint32_t image = 0; // allocation base of an image region
};

class LiveAddressSpace final : public IAddressSpace {
public:
    // Walks region by region: each readable region moves `at` to its end. Example: address 0x1000
    // and count 0x2000 over [0x1000,0x2000) and [0x2000,0x4000) take two lookups. A count of zero
    // is true without any query.
    bool Readable(uint32_t address, uint32_t count) override
    {
        uint64_t at = address;
        // Sixty-four bits, so address plus count past 4 GiB does not wrap.
        const uint64_t end = uint64_t(address) + count;
        while (at < end) {
            const Region& region = RegionAt(uint32_t(at));
            // A region ending at or before `at` would stop the walk from moving forward, so it
            // counts as unreadable.
            if (!region.readable || region.end <= at)
                return false;
            at = region.end;
        }
        return true;
    }

    bool Read(uint32_t address, void* target, uint32_t count) override
    {
        if (!Readable(address, count))
            return false;
        struct Copy {
            void* target;
            uint32_t address, count;
        } copy{target, address, count};
        // The region may go away between the query and the copy.
        return RunGuarded(
                   [](void* p) {
                       auto* c = static_cast<Copy*>(p);
                       std::memcpy(c->target, reinterpret_cast<const void*>(uintptr_t(c->address)), c->count);
                   },
                   &copy) == GuardResult::Completed;
    }

    // Zero outside committed image regions.
    uint32_t ModuleAt(uint32_t address) override { return RegionAt(address).image; }

private:
    static constexpr int kCached = 8;

    // Hits are found by a linear search. A miss overwrites the next slot in turn, so the oldest
    // query is replaced whether or not it was used lately.
    const Region& RegionAt(uint32_t address)
    {
        for (const Region& region : cache_)
            if (address >= region.start && address < region.end)
                return region;
        Region& slot = cache_[next_];
        next_ = (next_ + 1) % kCached;
        // The reference points into cache_ and holds only until kCached more misses reuse the
        // slot; callers use it at once.
        slot = Query(address);
        return slot;
    }

    static Region Query(uint32_t address)
    {
        MEMORY_BASIC_INFORMATION info = {};
        Region region;
        region.start = address;
        // A failed query caches a one-byte unreadable region, so a repeated lookup of that address
        // does not query again while the entry lasts.
        region.end = uint64_t(address) + 1;
        if (VirtualQuery(reinterpret_cast<const void*>(uintptr_t(address)), &info, sizeof info) != sizeof info)
            return region;
        region.start = uintptr_t(info.BaseAddress);
        region.end = region.start + info.RegionSize;
        region.readable = info.State == MEM_COMMIT && ReadableProtection(info.Protect);
        if (info.State == MEM_COMMIT && info.Type == MEM_IMAGE)
            region.image = uint32_t(uintptr_t(info.AllocationBase));
        return region;
    }

    Region cache_[kCached];
    int next_ = 0;
};

// Recursive, so a thread that already holds it, for example through a LiveModuleRecords, can lock
// it again without deadlock.
std::recursive_mutex g_modulesLock;

TScryerModulesList& LibraryModules()
{
    static TScryerModulesList modules;
    return modules;
}

// Records taken out of the list stay alive: a report still being shown may name frames with them.
TScryerModulesList& RetiredModules()
{
    static TScryerModulesList retired;
    return retired;
}

// Moves the record at index from the live list to the retired list.
void Retire(size_t index) { RetiredModules().Add(LibraryModules().Extract(index)); }

std::string LoadedFileName(uint32_t handle)
{
    char name[MAX_PATH + 1] = {};
    // A handle that is not loaded gives length 0 and so an empty name.
    const DWORD length = GetModuleFileNameA(reinterpret_cast<HMODULE>(uintptr_t(handle)), name, MAX_PATH);
    return std::string(name, length);
}

// The record of the module at `handle`, made again when the module there is no longer the one it
// describes (unloaded, and another one loaded at the same base).
TScryerModuleInfo* ValidRecord(uint32_t handle)
{
    TScryerModulesList& modules = LibraryModules();
    const std::string loaded = LoadedFileName(handle);
    for (size_t i = 0; i < modules.Count(); ++i) {
        TScryerModuleInfo* record = modules.Items(i);
        if (record->handle != handle)
            continue;
        // Only the first record with this handle is checked. An empty name (nothing loaded there)
        // or another file makes it stale: it is retired and a new record is made.
        if (!loaded.empty() && SameText(loaded, record->fileName))
            return record;
        Retire(i);
        break;
    }
    // The new record's description and version are read from its file on disk.
    TScryerModuleInfo* record = AddModuleInfo(modules, handle, false);
    if (record) {
        const FileVersionFacts facts = ReadFileVersionFacts(record->fileName);
        record->description = facts.description;
        record->version = facts.version;
    }
    return record;
}

class LiveModuleRecords final : public IModuleRecords {
public:
    // The lock is taken here and released only when the object is destroyed.
    LiveModuleRecords() : hold_(g_modulesLock) {}

    // Handle 0 gives no record and adds nothing.
    TScryerModuleInfo* Record(uint32_t handle) override { return handle ? ValidRecord(handle) : nullptr; }

    std::string FileName(uint32_t handle) override { return LoadedFileName(handle); }

private:
    std::lock_guard<std::recursive_mutex> hold_;
};

} // namespace

std::unique_ptr<IAddressSpace> OpenLiveAddressSpace() { return std::make_unique<LiveAddressSpace>(); }
std::unique_ptr<IModuleRecords> OpenLiveModuleRecords() { return std::make_unique<LiveModuleRecords>(); }

void DropChangedLibraryModules()
{
    std::lock_guard<std::recursive_mutex> hold(g_modulesLock);
    // Records dropped because their file time changed go to the retired list as well, so they stay
    // alive.
    DropChangedModules(
        LibraryModules(), [](const std::string& path) { return FileDateTime(path); }, &RetiredModules());
}

} // namespace scryer
