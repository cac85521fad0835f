// The parts of a module's PE headers the loaders need: the section table and the debug and
// resource entries of the data directory, read through the image's readability-checked reads.
#pragma once

#include "crash_report/modules/ModuleImage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace scryer {

struct PeSection {
    char name[8];
    uint32_t virtualSize;
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t characteristics = 0; // IMAGE_SCN_* flags

    // Names are compared over all 8 bytes, zero padding included.
    bool NameIs(const char* wanted) const;
};

constexpr uint32_t kSectionWritable = 0x80000000; // IMAGE_SCN_MEM_WRITE

struct PeHeaders {
    std::vector<PeSection> sections;
    uint32_t debugDirectoryRva = 0;
    uint32_t debugDirectorySize = 0;
    uint32_t resourceDirectoryRva = 0;
    uint32_t resourceDirectorySize = 0;
};

// "MZ", a non-zero offset to "PE\0\0", the file and optional headers; none when any is unreadable.
std::optional<PeHeaders> ReadPeHeaders(const IModuleImage& image);

// Copies `size` bytes at `rva` of the image; false when unreadable or larger than any debug data may be.
bool ReadImageBytes(const IModuleImage& image, uint32_t rva, uint32_t size, std::vector<uint8_t>& bytes);

} // namespace scryer
