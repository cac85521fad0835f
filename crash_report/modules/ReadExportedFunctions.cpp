#include "crash_report/modules/ReadExportedFunctions.h"

#include "crash_report/modules/PeHeaders.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace scryer {

namespace {

constexpr size_t kMaxExportName = 256;
constexpr uint32_t kMaxExports = 65536;

template <typename T> bool ReadValue(const IModuleImage& image, uint32_t rva, T& value)
{
    return image.Read(rva, &value, sizeof(value));
}

std::string ReadName(const IModuleImage& image, uint32_t rva)
{
    std::string name;
    char c;
    while (name.size() < kMaxExportName && ReadValue(image, rva + uint32_t(name.size()), c) && c != '\0')
        name += c;
    return name;
}

} // namespace

bool ReadExportedFunctions(const IModuleImage& image, const ExportResolver& resolve, TScryerFunctionsList& list)
{
    list.Clear();
    std::optional<PeHeaders> headers = ReadPeHeaders(image);
    uint32_t peOffset = 0, baseOfCode = 0, exportRva = 0, exportSize = 0;
    if (!headers || !ReadValue(image, 0x3C, peOffset))
        return false;
    const uint32_t optional = peOffset + 24;
    if (!ReadValue(image, optional + 20, baseOfCode) || !ReadValue(image, optional + 96, exportRva) ||
        !ReadValue(image, optional + 100, exportSize))
        return false;
    // Every section is searched, the last one included: a directory there is as valid as anywhere.
    bool inSection = std::any_of(headers->sections.begin(), headers->sections.end(), [&](const PeSection& s) {
        return exportRva >= s.virtualAddress && exportRva - s.virtualAddress < s.virtualSize;
    });
    uint32_t flags = 1, functionCount = 0, nameCount = 0, functions = 0, names = 0, ordinals = 0;
    if (!inSection || exportRva == 0 || !ReadValue(image, exportRva, flags) || flags != 0 ||
        !ReadValue(image, exportRva + 20, functionCount) || !ReadValue(image, exportRva + 24, nameCount) ||
        !ReadValue(image, exportRva + 28, functions) || !ReadValue(image, exportRva + 32, names) ||
        !ReadValue(image, exportRva + 36, ordinals))
        return false;
    const uint32_t base = image.Base();
    const uint32_t count = std::min({functionCount, nameCount, kMaxExports});
    std::vector<std::unique_ptr<TScryerFunctionInfo>> found;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameRva = 0, functionRva = 0;
        uint16_t ordinal = 0;
        if (!ReadValue(image, names + 4 * i, nameRva) || !ReadValue(image, ordinals + 2 * i, ordinal) ||
            ordinal >= functionCount || !ReadValue(image, functions + 4 * uint32_t(ordinal), functionRva))
            break;
        auto function = std::make_unique<TScryerFunctionInfo>();
        function->name = ReadName(image, nameRva);
        function->address = base + functionRva;
        if (functionRva >= exportRva && functionRva - exportRva < exportSize) // a forwarder's text
            function->address = resolve ? resolve(function->name) : 0;
        function->belowCode = function->address < base + baseOfCode ? 1 : 0;
        found.push_back(std::move(function));
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a->address < b->address; });
    for (auto& function : found)
        list.Add(std::move(function));
    return true;
}

} // namespace scryer
