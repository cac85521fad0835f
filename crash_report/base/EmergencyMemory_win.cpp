/*
 * Keeps one reserved, uncommitted no-access region in g_reserve. A second reserve keeps the
 * existing region, and releasing frees the whole region.
 */
#include "crash_report/base/EmergencyMemory.h"

#include <windows.h>

namespace scryer {
namespace {

void* g_reserve = nullptr;

} // namespace

bool ReserveEmergencyMemory()
{
    if (!g_reserve)
        g_reserve = VirtualAlloc(nullptr, kEmergencyReserveSize, MEM_RESERVE, PAGE_NOACCESS);
    return g_reserve != nullptr;
}

void ReleaseEmergencyMemory()
{
    if (g_reserve)
        VirtualFree(g_reserve, 0, MEM_RELEASE);
    g_reserve = nullptr;
}

const void* EmergencyMemory() { return g_reserve; }

} // namespace scryer
