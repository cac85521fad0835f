/*
 * Reads the process's own memory. Only the readable prefix of the range is copied, and a failed
 * copy reports zero bytes.
 */
#include "crash_report/report/ProcessMemory.h"

#include "crash_report/base/ReadableMemory.h"

#include <cstdint>

namespace scryer {

size_t ProcessMemory::Read(uint32_t va, uint8_t* dst, size_t count) const
{
    const void* address = reinterpret_cast<const void*>(static_cast<uintptr_t>(va));
    const size_t readable = ReadableBytes(address, count);
    return readable && SafeRead(dst, address, readable) ? readable : 0;
}

} // namespace scryer
