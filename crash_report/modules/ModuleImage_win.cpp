/*
 * Reads the memory of a module loaded in this process. Before copying, it asks VirtualQuery about
 * every region a read spans, so uncommitted, inaccessible or guard pages make the read fail
 * instead of faulting.
 */
#include "crash_report/modules/ModuleImage.h"

#include <windows.h>

#include <cstring>

namespace scryer {

namespace {

// Committed, readable and not a guard page: touching a guard page would disturb the owner's stack growth.
bool IsRangeReadable(uintptr_t address, size_t count)
{
    if (count == 0)
        return true;
    // A range that wraps past the top of the address space is refused.
    if (address + count < address)
        return false;
    const uintptr_t end = address + count;
    while (address < end) {
        MEMORY_BASIC_INFORMATION info;
        if (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof(info)) != sizeof(info))
            return false;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) || info.Protect == 0)
            return false;
        const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
        // A region that does not reach past the address would stall the walk, so it ends the walk.
        if (regionEnd <= address)
            return false;
        // The next query starts where this region ends, so a read spanning three regions costs
        // three queries.
        address = regionEnd;
    }
    return true;
}

class TLoadedModuleImage : public IModuleImage {
public:
    explicit TLoadedModuleImage(uintptr_t handle) : handle_(handle) {}

    uint32_t Base() const override { return static_cast<uint32_t>(handle_); }

    std::string FileName() const override
    {
        char path[MAX_PATH + 1] = {};
        const DWORD length = GetModuleFileNameA(reinterpret_cast<HMODULE>(handle_), path, MAX_PATH);
        // A failed call returns 0, giving an empty name; the extra buffer byte keeps the text
        // terminated.
        return std::string(path, length <= MAX_PATH ? length : 0);
    }

    bool Readable(uint32_t rva, size_t count) const override
    {
        const uintptr_t address = handle_ + rva;
        // The comparison catches base plus rva wrapping around.
        return address >= handle_ && IsRangeReadable(address, count);
    }

    bool Read(uint32_t rva, void* destination, size_t count) const override
    {
        if (!Readable(rva, count))
            return false;
        const uintptr_t address = handle_ + rva;
        std::memcpy(destination, reinterpret_cast<const void*>(address), count);
        return true;
    }

private:
    uintptr_t handle_;
};

} // namespace

std::unique_ptr<IModuleImage> OpenLoadedModuleImage(uintptr_t handle)
{
    if (!handle)
        return nullptr;
    return std::make_unique<TLoadedModuleImage>(handle);
}

} // namespace scryer
