// Debug information from binary JDBG data: the module's "JCLDEBUG" section, else "<module>.jdbg".
#pragma once

#include "crash_report/modules/debuginfo/TSLBinDebugScanner.h"
#include "crash_report/modules/debuginfo/TSLScannerSource.h"

#include <vector>

namespace scryer {

class TSLDebugInfoJedy : public TSLScannerSource<TSLBinDebugScanner> {
public:
    using TSLScannerSource::TSLScannerSource;

    bool Load() override;
    const TSLBinDebugScanner* Scanner() const override { return scanner_.get(); }

private:
    std::vector<uint8_t> data_;
    std::unique_ptr<TSLBinDebugScanner> scanner_;
};

// The image's "JCLDEBUG" section, of the smaller of its raw and virtual sizes; false when absent.
bool ReadJclDebugSection(const IModuleImage& image, std::vector<uint8_t>& data);

} // namespace scryer
