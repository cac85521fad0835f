// Debug information from TD32 data, found by TD32ImageLocator.
#pragma once

#include "crash_report/modules/debuginfo/TD32ImageLocator.h"
#include "crash_report/modules/debuginfo/TSLScannerSource.h"

namespace scryer {

class TSLDebugInfoTD32 : public TSLScannerSource<TSLTD32InfoScanner> {
public:
    using TSLScannerSource::TSLScannerSource;

    bool Load() override;
    const TSLTD32InfoScanner* Scanner() const override { return locator_ ? locator_->Scanner() : nullptr; }

private:
    std::unique_ptr<TD32ImageLocator> locator_;
};

} // namespace scryer
