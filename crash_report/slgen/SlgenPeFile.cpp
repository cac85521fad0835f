/*
 * Parses a linked PE image's headers into its image base, image size, section alignment and
 * section table, then uses that result to find where a new section could go and to rebuild the
 * image as the loader maps it. ReadPeFile must succeed first; LayOutImage takes its result
 * together with the same file bytes.
 */
#include "SlgenPeFile.h"

#include "crash_report/base/ByteView.h"

#include <algorithm>
#include <cstring>

namespace slgen {

std::optional<PeFile> ReadPeFile(const std::vector<uint8_t>& file)
{
    const scryer::ByteView view(file);
    PeFile pe;
    uint32_t header = 0, signature = 0;
    uint16_t count = 0, optionalSize = 0;
    // Standard PE32 offsets: the word at 0x3C locates the PE header; the section count sits at +6
    // and the optional header's size at +20; the optional header begins at +24, with the image
    // base at +28, section alignment at +32 and image size at +56. Any read past the end yields
    // nullopt.
    if (!view.U32(0x3C, header) || !view.U32(header, signature) || signature != 0x4550 ||
        !view.U16(header + 6, count) || !view.U16(header + 20, optionalSize) ||
        !view.U32(header + 24 + 28, pe.imageBase) || !view.U32(header + 24 + 32, pe.sectionAlignment) ||
        !view.U32(header + 24 + 56, pe.imageSize))
        return std::nullopt;
    // The section table follows the optional header in 40-byte entries; 64-bit arithmetic keeps a
    // huge header offset from wrapping.
    const uint64_t table = uint64_t(header) + 24 + optionalSize;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t at = table + uint64_t(i) * 40;
        PeFileSection section;
        if (!view.Fits(at, 40) || !view.U32(at + 8, section.virtualSize) ||
            !view.U32(at + 12, section.virtualAddress) || !view.U32(at + 16, section.rawSize) ||
            !view.U32(at + 20, section.rawOffset))
            return std::nullopt;
        const char* name = reinterpret_cast<const char*>(file.data() + at);
        // A section name fills up to 8 bytes with no terminator required, so strnlen caps it; Fits
        // already proved all 40 bytes are present.
        section.name.assign(name, strnlen(name, 8));
        pe.sections.push_back(section);
    }
    return pe;
}

uint32_t FreeSectionAddress(const PeFile& pe)
{
    uint32_t end = 0;
    for (const PeFileSection& section : pe.sections)
        end = std::max(end, section.virtualAddress + std::max(section.virtualSize, section.rawSize));
    const uint32_t alignment = pe.sectionAlignment ? pe.sectionAlignment : 0x1000;
    return (end + alignment - 1) / alignment * alignment;
}

std::vector<uint8_t> LayOutImage(const std::vector<uint8_t>& file, const PeFile& pe)
{
    // Sized to cover both the declared image size and every section's extent.
    std::vector<uint8_t> image(std::max<size_t>(pe.imageSize, FreeSectionAddress(pe)));
    // The first 0x1000 bytes are taken as the headers.
    std::copy_n(file.begin(), std::min({file.size(), image.size(), size_t(0x1000)}), image.begin());
    for (const PeFileSection& section : pe.sections) {
        // Copies no more than the raw data; a virtual size of 0 means the raw size. Bytes beyond
        // that stay zero, and each copy is clamped to both buffers.
        const size_t size =
            std::min<size_t>(section.rawSize, section.virtualSize ? section.virtualSize : section.rawSize);
        if (section.rawOffset < file.size() && section.virtualAddress < image.size())
            std::copy_n(file.begin() + section.rawOffset,
                        std::min({size, file.size() - section.rawOffset, image.size() - section.virtualAddress}),
                        image.begin() + section.virtualAddress);
    }
    return image;
}

} // namespace slgen
