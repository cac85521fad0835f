// The facts of a linked PE file the generator needs: image base and size, and its section table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace slgen {

struct PeFileSection {
    std::string name;
    uint32_t virtualAddress = 0, virtualSize = 0, rawOffset = 0, rawSize = 0;
};

struct PeFile {
    uint32_t imageBase = 0, imageSize = 0, sectionAlignment = 0;
    std::vector<PeFileSection> sections;
};

// None when the bytes are not a PE image.
std::optional<PeFile> ReadPeFile(const std::vector<uint8_t>& file);

// The relative address past the last section, at section alignment: where a new section may go.
uint32_t FreeSectionAddress(const PeFile& pe);

// The file laid out as the loader maps it: headers and each section's raw data at its address.
std::vector<uint8_t> LayOutImage(const std::vector<uint8_t>& file, const PeFile& pe);

} // namespace slgen
