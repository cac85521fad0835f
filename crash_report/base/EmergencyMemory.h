// Address space held back at start and given up when the process runs out of memory, so that the
// crash handling still finds room.
#pragma once

#include <cstddef>

namespace scryer {

constexpr size_t kEmergencyReserveSize = 0x500000;

// Reserves kEmergencyReserveSize bytes without access (once). False when it cannot.
bool ReserveEmergencyMemory();
void ReleaseEmergencyMemory();
// The reserve's start while it is held, else null (its pages are never readable).
const void* EmergencyMemory();

} // namespace scryer
