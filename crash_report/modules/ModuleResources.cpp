/*
 * Finds a named resource by walking two levels of the PE resource directory: the root's type
 * entries, then the entries under the matching type. Every offset counts from the directory root
 * and every read goes through image.Read. An unreadable field, an entry count above kMaxEntries,
 * or a leaf where a subdirectory is expected ends the search with false.
 */
#include "crash_report/modules/ModuleResources.h"

#include "crash_report/modules/PeHeaders.h"

#include <cctype>

namespace scryer {

namespace {

// High bit of an entry's target: it points to a subdirectory rather than a data leaf, and the rest
// is its offset.
constexpr uint32_t kSubdirectory = 0x80000000;
// High bit of an entry's name: the rest is the offset of a length-prefixed UTF-16 string instead
// of a numeric id.
constexpr uint32_t kNamedEntry = 0x80000000;
// Caps the combined entry count so a damaged header cannot make Find walk a huge table.
constexpr uint32_t kMaxEntries = 4096;
constexpr uint16_t kMaxNameLength = 256;

struct Directory {
    const IModuleImage& image;
    uint32_t root; // every offset counts from the start of the resource directory

    bool Count(uint32_t at, uint32_t& entries) const
    {
        uint16_t named = 0, numbered = 0;
        // The named count sits at +12 and the numbered count at +14 of a directory header, so 3
        // named and 2 numbered give 5 entries.
        if (!image.Read(root + at + 12, &named, 2) || !image.Read(root + at + 14, &numbered, 2))
            return false;
        entries = uint32_t(named) + numbered;
        return entries <= kMaxEntries;
    }

    // The subdirectory of the entry that `matches`; false when none does.
    template <class Matches> bool Find(uint32_t at, Matches matches, uint32_t& subdirectory) const
    {
        uint32_t entries = 0;
        if (!Count(at, entries))
            return false;
        for (uint32_t i = 0; i < entries; ++i) {
            uint32_t name = 0, target = 0;
            // Entries follow the 16-byte header at 8 bytes each (name, then target). Entry 2 of
            // the root therefore sits at root + 32.
            const uint32_t entry = root + at + 16 + 8 * i;
            if (!image.Read(entry, &name, 4) || !image.Read(entry + 4, &target, 4))
                return false;
            // Only subdirectory entries can match. A leaf with the wanted id or name is passed
            // over.
            if ((target & kSubdirectory) && matches(name)) {
                subdirectory = target & ~kSubdirectory;
                return true;
            }
        }
        return false;
    }

    bool NameIs(uint32_t name, std::string_view wanted) const
    {
        uint16_t length = 0;
        const uint32_t at = root + (name & ~kNamedEntry);
        // Numeric ids and names whose length differs from `wanted` fail before any character is
        // read.
        if (!(name & kNamedEntry) || !image.Read(at, &length, 2) || length != wanted.size() || length > kMaxNameLength)
            return false;
        for (uint16_t i = 0; i < length; ++i) {
            uint16_t ch = 0;
            // Characters above 0x7F never match. The rest are compared through toupper, so
            // "rcdata" matches "RCDATA".
            if (!image.Read(at + 2 + 2 * i, &ch, 2) || ch > 0x7F ||
                std::toupper(ch) != std::toupper(static_cast<unsigned char>(wanted[i])))
                return false;
        }
        return true;
    }
};

} // namespace

bool HasNamedResource(const IModuleImage& image, uint16_t type, std::string_view name)
{
    const auto headers = ReadPeHeaders(image);
    if (!headers || headers->resourceDirectoryRva == 0 || headers->resourceDirectorySize == 0)
        return false;
    const Directory directory{image, headers->resourceDirectoryRva};
    uint32_t types = 0, names = 0;
    // Type ids are looked up at offset 0, the root. Names are then looked up in the subdirectory
    // the type entry points to.
    return directory.Find(
               0, [type](uint32_t id) { return id == type; }, types) &&
           directory.Find(
               types, [&](uint32_t entry) { return directory.NameIs(entry, name); }, names);
}

} // namespace scryer
