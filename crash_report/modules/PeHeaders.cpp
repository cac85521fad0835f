/*
 * Reads the PE headers through IModuleImage: it checks the two signatures, reads the file header's
 * section count and optional-header size, and reads the debug and resource data-directory entries.
 * It then copies the section table. Multi-byte header values are assembled little-endian by
 * ReadValue. The signatures, file header and any section row must be readable, or there is no
 * result. A missing or non-PE32 optional header only zeroes the directory entries.
 */
#include "crash_report/modules/PeHeaders.h"

#include <cstring>

namespace scryer {

namespace {

// Upper bound for ReadImageBytes, 256 MiB, so a damaged size cannot force a huge allocation.
constexpr uint32_t kMaxDebugDataSize = 256u << 20;
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint32_t kResourceDirectoryIndex = 2;
constexpr uint32_t kDebugDirectoryIndex = 6;

template <class T> bool ReadValue(const IModuleImage& image, uint32_t rva, T& value)
{
    uint8_t bytes[sizeof(T)];
    if (!image.Read(rva, bytes, sizeof(T)))
        return false;
    value = 0;
    // Builds the value from the last byte down, so bytes {0x4D, 0x5A} give 0x5A4D whatever the
    // host byte order.
    for (size_t i = sizeof(T); i-- > 0;)
        value = static_cast<T>((value << 8) | bytes[i]);
    return true;
}

} // namespace

bool PeSection::NameIs(const char* wanted) const
{
    // Pads `wanted` with zeros to 8 bytes, so ".text" compares as ".text\0\0\0". Only the first 8
    // characters of a longer name take part.
    char padded[8] = {};
    for (size_t i = 0; i < sizeof(padded) && wanted[i]; ++i)
        padded[i] = wanted[i];
    return std::memcmp(name, padded, sizeof(padded)) == 0;
}

std::optional<PeHeaders> ReadPeHeaders(const IModuleImage& image)
{
    uint16_t mz = 0;
    uint32_t peOffset = 0, pe = 0;
    if (!ReadValue(image, 0, mz) || mz != 0x5A4D || !ReadValue(image, 0x3C, peOffset) || peOffset == 0 ||
        peOffset > 0x10000000 || !ReadValue(image, peOffset, pe) || pe != 0x00004550)
        return std::nullopt;
    uint16_t sectionCount = 0, optionalSize = 0, magic = 0;
    // The file header follows the 4-byte signature and the optional header follows the 20-byte
    // file header. The section count is at +2 of the file header and the optional-header size at
    // +16.
    const uint32_t fileHeader = peOffset + 4, optionalHeader = fileHeader + 20;
    if (!ReadValue(image, fileHeader + 2, sectionCount) || !ReadValue(image, fileHeader + 16, optionalSize))
        return std::nullopt;

    PeHeaders headers;
    uint32_t directoryCount = 0;
    // Directories are read only for the PE32 magic. The directory count sits at +92 of the
    // optional header, and entries start at +96 at 8 bytes each.
    const bool directories = ReadValue(image, optionalHeader, magic) && magic == kPe32Magic &&
                             ReadValue(image, optionalHeader + 92, directoryCount);
    // Entry `index` of the data directory, when the header holds it; zeros otherwise.
    auto directory = [&](uint32_t index, uint32_t& rva, uint32_t& size) {
        const uint32_t entry = optionalHeader + 96 + 8 * index;
        // The entry must fit inside both the declared count and the optional-header size. For
        // index 6 that needs a count of at least 7 and a size of at least 152.
        if (!directories || directoryCount <= index || optionalSize < 96 + 8 * (index + 1) ||
            !ReadValue(image, entry, rva) || !ReadValue(image, entry + 4, size))
            rva = size = 0;
    };
    directory(kDebugDirectoryIndex, headers.debugDirectoryRva, headers.debugDirectorySize);
    directory(kResourceDirectoryIndex, headers.resourceDirectoryRva, headers.resourceDirectorySize);

    // The section table starts after the optional header's declared size, one 40-byte row per
    // section.
    const uint32_t table = optionalHeader + optionalSize;
    headers.sections.reserve(sectionCount);
    for (uint32_t i = 0; i < sectionCount; ++i) {
        uint8_t raw[40];
        if (!image.Read(table + 40 * i, raw, sizeof(raw)))
            return std::nullopt;
        PeSection section;
        // Each row is copied from fixed offsets: the name at 0, virtual size at 8, virtual address
        // at 12, raw size at 16 and characteristics at 36.
        std::memcpy(section.name, raw, 8);
        std::memcpy(&section.virtualSize, raw + 8, 4);
        std::memcpy(&section.virtualAddress, raw + 12, 4);
        std::memcpy(&section.rawSize, raw + 16, 4);
        std::memcpy(&section.characteristics, raw + 36, 4);
        headers.sections.push_back(section);
    }
    return headers;
}

bool ReadImageBytes(const IModuleImage& image, uint32_t rva, uint32_t size, std::vector<uint8_t>& bytes)
{
    // Readability is checked before resizing, so an unreadable range allocates nothing.
    if (size > kMaxDebugDataSize || !image.Readable(rva, size))
        return false;
    bytes.resize(size);
    if (!image.Read(rva, bytes.data(), size)) {
        // After a failed read, `bytes` is left empty rather than partly filled.
        bytes.clear();
        return false;
    }
    return true;
}

} // namespace scryer
