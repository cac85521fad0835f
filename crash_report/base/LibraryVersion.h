// The library's own version, which is also the options-stream layout it writes and reads back from
// the shared mapping, and which library versions may share a process: modules of the same hundred
// (and the next one) read each other's shared options.
#pragma once

#include <cstdint>

namespace scryer {

constexpr uint16_t kLibraryVersion = 6014;

// own / 100 * 100 <= version <= own / 100 * 100 + 100.
constexpr bool LibraryVersionCompatible(uint16_t version, uint16_t own = kLibraryVersion)
{
    const int floor = own / 100 * 100;
    return version >= floor && version <= floor + 100;
}

} // namespace scryer
