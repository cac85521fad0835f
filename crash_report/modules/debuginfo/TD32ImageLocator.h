// Finds a module's TD32 data: in the loaded image through its debug directory, else in the ".tds"
// file beside it. In-image data that is not TD32 (a linker's own debug record) falls back to the file.
#pragma once

#include "crash_report/modules/ModuleImage.h"
#include "crash_report/modules/debuginfo/TSLTD32InfoScanner.h"

#include <memory>
#include <vector>

namespace scryer {

class TD32ImageLocator {
public:
    explicit TD32ImageLocator(const IModuleImage& image);

    // Null when neither place holds data that the parser accepts.
    const TSLTD32InfoScanner* Scanner() const { return scanner_.get(); }

private:
    bool Accept(std::vector<uint8_t> data);

    std::vector<uint8_t> data_;
    std::unique_ptr<TSLTD32InfoScanner> scanner_;
};

// The bytes the image's first debug directory entry names; false when there are none.
bool ReadImageDebugData(const IModuleImage& image, std::vector<uint8_t>& data);

} // namespace scryer
