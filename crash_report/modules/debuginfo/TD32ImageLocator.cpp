/*
 * Looks for TD32 data first through the image's debug directory, then in the .tds file beside the
 * module. It keeps the first data that both validates and parses, together with its scanner.
 */
#include "crash_report/modules/debuginfo/TD32ImageLocator.h"

#include "crash_report/modules/ModuleFiles.h"
#include "crash_report/modules/PeHeaders.h"

namespace scryer {

namespace {
// Byte offsets of SizeOfData and AddressOfRawData within a PE debug directory entry; only the
// first entry is read.
constexpr uint32_t kEntrySizeOfData = 16;
constexpr uint32_t kEntryAddressOfRawData = 20;
} // namespace

bool ReadImageDebugData(const IModuleImage& image, std::vector<uint8_t>& data)
{
    const auto headers = ReadPeHeaders(image);
    if (!headers || headers->debugDirectorySize == 0)
        return false;
    bool sectionFound = false;
    // The directory is read only when some section starts exactly at its RVA; the OR keeps a match
    // once it is found.
    for (const PeSection& section : headers->sections)
        sectionFound = sectionFound || section.virtualAddress == headers->debugDirectoryRva;
    uint32_t size = 0, rva = 0;
    if (!sectionFound || !image.Read(headers->debugDirectoryRva + kEntrySizeOfData, &size, 4) ||
        !image.Read(headers->debugDirectoryRva + kEntryAddressOfRawData, &rva, 4))
        return false;
    return ReadImageBytes(image, rva, size, data);
}

TD32ImageLocator::TD32ImageLocator(const IModuleImage& image)
{
    std::vector<uint8_t> data;
    if (ReadImageDebugData(image, data) && Accept(std::move(data)))
        return;
    if (ReadDebugFile(DebugFileBeside(image.FileName(), ".tds"), data))
        Accept(std::move(data));
}

bool TD32ImageLocator::Accept(std::vector<uint8_t> data)
{
    if (!TSLTD32InfoParser::IsValidData(data))
        return false;
    data_ = std::move(data);
    scanner_ = std::make_unique<TSLTD32InfoScanner>(data_);
    // A parse failure drops both the scanner and the data, leaving Scanner null so the constructor
    // can still try the .tds file.
    if (!scanner_->Parse()) {
        scanner_.reset();
        data_.clear();
        return false;
    }
    return true;
}

} // namespace scryer
