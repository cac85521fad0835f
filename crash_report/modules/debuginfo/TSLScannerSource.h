// A debug-information source whose lookups are answered by one scanner of its format.
#pragma once

#include "crash_report/modules/debuginfo/TSLLookupSource.h"

namespace scryer {

template <class Scanner> class TSLScannerSource : public TSLLookupSource {
public:
    using TSLLookupSource::TSLLookupSource;

    // Null until Load found data the scanner accepts.
    virtual const Scanner* Reader() const = 0;

protected:
    std::string UnitAt(uint32_t offset) const override { return Reader()->UnitAt(offset); }
    std::string ProcedureAt(uint32_t offset, uint32_t& byteOffset) const override
    {
        return Reader()->ProcedureAt(offset, byteOffset);
    }
    int32_t LineAt(uint32_t offset, uint32_t& byteOffset) const override
    {
        return Reader()->LineAt(offset, byteOffset);
    }
    std::string SourceFileAt(uint32_t offset) const override { return Reader()->SourceFileAt(offset); }
};

} // namespace scryer
