// A debug-information source whose lookups are answered by one scanner of its format.
#pragma once

#include "crash_report/modules/debuginfo/TSLLookupSource.h"

namespace scryer {

template <class FormatScanner> class TSLScannerSource : public TSLLookupSource {
public:
    using TSLLookupSource::TSLLookupSource;

    // Null until Load found data the scanner accepts.
    virtual const FormatScanner* Scanner() const = 0;
    bool IsLoaded() const override { return Scanner() != nullptr; }

protected:
    std::string UnitAt(uint32_t offset) const override { return Scanner()->UnitAt(offset); }
    std::string ProcedureAt(uint32_t offset, uint32_t& byteOffset) const override
    {
        return Scanner()->ProcedureAt(offset, byteOffset);
    }
    int32_t LineAt(uint32_t offset, uint32_t& byteOffset) const override
    {
        return Scanner()->LineAt(offset, byteOffset);
    }
    std::string SourceFileAt(uint32_t offset) const override { return Scanner()->SourceFileAt(offset); }
};

} // namespace scryer
