// The platform's per-thread pointer slot and the raw memory the per-thread blocks live in
// (ThreadBlock builds on these). Nothing here uses emulated thread-locals or the C++ heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scryer {

bool CreateThreadSlot(); // false when the system has no slot left
void DeleteThreadSlot();
bool ThreadSlotReady();
void* ThreadSlotValue(); // null when unset or no slot
bool SetThreadSlotValue(void* value);

void* AllocateRaw(size_t size); // null on failure
void FreeRaw(void* memory);
uint32_t CurrentThreadNumber();

} // namespace scryer
