/*
 * Finds the SLDATA resource of the module at `handle` and returns a view straight onto its locked
 * bytes, with no copy made.
 */
#include "crash_report/modules/ModuleDataResource.h"

#include <windows.h>

namespace scryer {

ByteView ModuleResourceData(uint32_t handle)
{
    HMODULE module = reinterpret_cast<HMODULE>(static_cast<uintptr_t>(handle));
    HRSRC found = FindResourceA(module, "SLDATA", MAKEINTRESOURCEA(10)); // RT_RCDATA
    if (!found)
        return ByteView();
    HGLOBAL loaded = LoadResource(module, found);
    DWORD size = SizeofResource(module, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    // A missing, unloadable or zero-length resource gives an empty view.
    if (!bytes || size == 0)
        return ByteView();
    return ByteView(std::span<const uint8_t>(static_cast<const uint8_t*>(bytes), size));
}

} // namespace scryer
