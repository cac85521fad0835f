// The platform's per-thread pointer slot and the raw memory the per-thread blocks live in
// (ThreadBlock builds on these). Nothing here uses emulated thread-locals or the C++ heap.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scryer {

// False when the system has no slot left. Where the system tells the slot of an ending thread,
// release gets its value.
bool CreateThreadSlot(void (*release)(void* value));
void DeleteThreadSlot();
bool ThreadSlotReady();
void* ThreadSlotValue(); // null when unset or no slot
bool SetThreadSlotValue(void* value);

void* AllocateRaw(size_t size); // null on failure
void FreeRaw(void* memory);
uint32_t CurrentThreadNumber();
// The thread of that number has ended (or never was); false where the system cannot tell.
bool ThreadHasEnded(uint32_t number);

} // namespace scryer
