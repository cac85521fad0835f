/*
 * Keeps one no-access anonymous mapping in g_reserve. Reserving again while it is held does
 * nothing, and releasing unmaps it so later allocations can use the space.
 */
#include "crash_report/base/EmergencyMemory.h"

#include <sys/mman.h>

namespace scryer {
namespace {

void* g_reserve = nullptr;

} // namespace

bool ReserveEmergencyMemory()
{
    if (!g_reserve) {
        void* area =
            mmap(nullptr, kEmergencyReserveSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        g_reserve = area == MAP_FAILED ? nullptr : area;
    }
    return g_reserve != nullptr;
}

void ReleaseEmergencyMemory()
{
    if (g_reserve)
        munmap(g_reserve, kEmergencyReserveSize);
    g_reserve = nullptr;
}

const void* EmergencyMemory() { return g_reserve; }

} // namespace scryer
