// Debug information from the text map file beside the module.
#pragma once

#include "crash_report/modules/debuginfo/TSLMapScanner.h"
#include "crash_report/modules/debuginfo/TSLScannerSource.h"

namespace scryer {

class TSLDebugInfoMap : public TSLScannerSource<TSLMapScanner> {
public:
    using TSLScannerSource::TSLScannerSource;

    bool Load() override;
    const TSLMapScanner* Scanner() const override { return scanner_.get(); }

private:
    std::unique_ptr<TSLMapScanner> scanner_;
};

} // namespace scryer
