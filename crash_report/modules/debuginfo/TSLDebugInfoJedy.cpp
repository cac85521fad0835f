/*
 * Loads JDBG bytes from the JCLDEBUG section or, failing that, from a .jdbg file beside the
 * module, and keeps them only when the scanner accepts their format.
 */
#include "crash_report/modules/debuginfo/TSLDebugInfoJedy.h"

#include "crash_report/modules/ModuleFiles.h"
#include "crash_report/modules/PeHeaders.h"

#include <algorithm>

namespace scryer {

bool ReadJclDebugSection(const IModuleImage& image, std::vector<uint8_t>& data)
{
    const auto headers = ReadPeHeaders(image);
    if (!headers)
        return false;
    for (const PeSection& section : headers->sections)
        if (section.NameIs("JCLDEBUG"))
            return ReadImageBytes(image, section.virtualAddress, std::min(section.rawSize, section.virtualSize), data);
    return false;
}

bool TSLDebugInfoJedy::Load()
{
    // The file is read only when the section is absent or unreadable.
    if (!ReadJclDebugSection(Image(), data_) && !ReadDebugFile(DebugFileBeside(Image().FileName(), ".jdbg"), data_))
        return false;
    // The scanner looks into data_, so data_ must not change while the scanner exists.
    scanner_ = std::make_unique<TSLBinDebugScanner>(data_, true);
    if (!scanner_->ValidFormat()) {
        // The scanner is released before the bytes it refers to are cleared.
        scanner_.reset();
        data_.clear();
    }
    return IsLoaded();
}

} // namespace scryer
