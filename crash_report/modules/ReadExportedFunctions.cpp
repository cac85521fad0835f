/*
 * Lists a module's named exports. It locates the export directory from the optional header,
 * requires it to lie inside a section, and reads the directory once into ExportBytes. It then
 * pairs each name with its ordinal and function address. Addresses that point back into the
 * directory are forwarders, which go to the caller's resolver. The entries are sorted stably by
 * address and moved into the list.
 */
#include "crash_report/modules/ReadExportedFunctions.h"

#include "crash_report/modules/PeHeaders.h"
#include "crash_report/base/TextHelpers.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace scryer {

namespace {

constexpr size_t kMaxExportName = 256;
constexpr uint32_t kMaxExports = 65536;
// Directories above 16 MiB are not copied, so their bytes are read from the image each time.
constexpr uint32_t kMaxDirectoryCopy = 16u << 20;

template <typename T> bool ReadValue(const IModuleImage& image, uint32_t rva, T& value)
{
    return image.Read(rva, &value, sizeof(value));
}

// The image's bytes with the export directory read once: what lies inside it (the tables and
// names, mostly) is taken from the copy, anything else read from the image as it stands. Each
// read of the image asks the system whether the bytes can be read.
class ExportBytes {
public:
    ExportBytes(const IModuleImage& image, uint32_t rva, uint32_t size) : image_(image), rva_(rva)
    {
        // An empty, oversize or unreadable directory leaves `copy_` empty, and every later access
        // then falls back to image reads.
        if (size > 0 && size <= kMaxDirectoryCopy) {
            copy_.resize(size);
            if (!image.Read(rva, copy_.data(), size))
                copy_.clear();
        }
    }

    template <typename T> bool Value(uint32_t rva, T& value) const
    {
        if (Inside(rva, sizeof(T))) {
            std::memcpy(&value, &copy_[rva - rva_], sizeof(T));
            return true;
        }
        return ReadValue(image_, rva, value);
    }

    // The zero-ended text at rva, at most kMaxExportName characters, cut where the bytes stop
    // being readable.
    std::string Text(uint32_t rva) const
    {
        std::string text;
        char c = 0;
        // Each character comes from the copy or the image on its own, so a name that crosses the
        // end of the copy still reads on.
        while (text.size() < kMaxExportName) {
            const uint32_t at = rva + uint32_t(text.size());
            if (Inside(at, 1)) {
                c = char(copy_[at - rva_]);
            } else if (!ReadValue(image_, at, c)) {
                break;
            }
            if (c == '\0')
                break;
            text += c;
        }
        return text;
    }

private:
    bool Inside(uint32_t rva, size_t count) const
    {
        // Written to avoid overflow. With rva_ 0x1000 and 0x100 copied bytes, a 4-byte read at
        // 0x10FE has 2 bytes left, fails the test and is read from the image instead.
        return rva >= rva_ && rva - rva_ <= copy_.size() && copy_.size() - (rva - rva_) >= count;
    }

    const IModuleImage& image_;
    uint32_t rva_;
    std::vector<uint8_t> copy_;
};

} // namespace

std::string ForwarderModuleName(const std::string& forwarder)
{
    const size_t dot = forwarder.rfind('.');
    // "Mod.Func" gives "mod.dll" and "a.b.Func" gives "a.b". ".Func" and a text with no dot give
    // "".
    if (dot == std::string::npos || dot == 0)
        return {};
    std::string module = LowerCase(forwarder.substr(0, dot));
    if (module.find('.') == std::string::npos)
        module += ".dll";
    return module;
}

bool ReadExportedFunctions(const IModuleImage& image, const ExportResolver& resolve, TScryerFunctionsList& list)
{
    // Cleared first, so a false return leaves the list empty.
    list.Clear();
    std::optional<PeHeaders> headers = ReadPeHeaders(image);
    uint32_t peOffset = 0, baseOfCode = 0, exportRva = 0, exportSize = 0;
    if (!headers || !ReadValue(image, 0x3C, peOffset))
        return false;
    // The optional header is found again from the offset at 0x3C. Base of code is read at +20, and
    // the export entry's rva and size at +96 and +100.
    const uint32_t optional = peOffset + 24;
    if (!ReadValue(image, optional + 20, baseOfCode) || !ReadValue(image, optional + 96, exportRva) ||
        !ReadValue(image, optional + 100, exportSize))
        return false;
    // Every section is searched, the last one included: a directory there is as valid as anywhere.
    bool inSection = std::any_of(headers->sections.begin(), headers->sections.end(), [&](const PeSection& s) {
        return exportRva >= s.virtualAddress && exportRva - s.virtualAddress < s.virtualSize;
    });
    const ExportBytes bytes(image, exportRva, exportSize);
    uint32_t flags = 1, functionCount = 0, nameCount = 0, functions = 0, names = 0, ordinals = 0;
    // `flags` starts at 1 so that an unread value cannot pass. The export directory's first field
    // must be zero, the counts sit at +20 and +24, and the name, address and ordinal table rvas at
    // +28, +32 and +36.
    if (!inSection || exportRva == 0 || !bytes.Value(exportRva, flags) || flags != 0 ||
        !bytes.Value(exportRva + 20, functionCount) || !bytes.Value(exportRva + 24, nameCount) ||
        !bytes.Value(exportRva + 28, functions) || !bytes.Value(exportRva + 32, names) ||
        !bytes.Value(exportRva + 36, ordinals))
        return false;
    const uint32_t base = image.Base();
    // Only named exports are listed. With 10 functions and 7 names, 7 entries are read, never more
    // than kMaxExports.
    const uint32_t count = std::min({functionCount, nameCount, kMaxExports});
    std::vector<std::unique_ptr<TScryerFunctionInfo>> found;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameRva = 0, functionRva = 0;
        uint16_t ordinal = 0;
        // An unreadable slot or an ordinal past the function table ends the loop. Entries read so
        // far are kept and the result is still true.
        if (!bytes.Value(names + 4 * i, nameRva) || !bytes.Value(ordinals + 2 * i, ordinal) ||
            ordinal >= functionCount || !bytes.Value(functions + 4 * uint32_t(ordinal), functionRva))
            break;
        auto function = std::make_unique<TScryerFunctionInfo>();
        function->name = bytes.Text(nameRva);
        function->address = base + functionRva;
        // An address inside the export directory is the forwarder's text rather than code. Its
        // address comes from the resolver, or is 0 without one.
        if (functionRva >= exportRva && functionRva - exportRva < exportSize) // a forwarder's text
            function->address = resolve ? resolve(function->name, bytes.Text(functionRva)) : 0;
        // A forwarder resolved to 0 counts as below the code whenever base + baseOfCode is
        // non-zero.
        function->belowCode = function->address < base + baseOfCode ? 1 : 0;
        found.push_back(std::move(function));
    }
    // Stable, so exports with equal addresses, such as unresolved forwarders at 0, keep their
    // name-table order.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->address < b->address; });
    for (auto& function : found)
        list.Add(std::move(function));
    return true;
}

} // namespace scryer
