// Reading memory that may be damaged or unmapped, without faulting: the crash handling looks at
// objects and stacks it cannot trust.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scryer {

// How many bytes from address on (at most length) lie in committed, readable memory: plain
// readable protections only (a guard or no-cache page stops the count), continuing through
// adjacent regions.
size_t ReadableBytes(const void* address, size_t length);
inline bool IsReadable(const void* address, size_t length) { return ReadableBytes(address, length) >= length; }

// Copies length bytes from address into target; false (target unspecified) when any of them
// cannot be read. Never faults, even when the memory goes away meanwhile.
bool SafeRead(void* target, const void* address, size_t length);

template <class T> bool SafeReadValue(const void* address, T& value) { return SafeRead(&value, address, sizeof(T)); }

} // namespace scryer
