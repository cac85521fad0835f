// A debug-information source whose locations are made of four lookups by offset from the start of
// the code: unit, procedure, line and source file, the same shape for every external format.
#pragma once

#include "crash_report/modules/debuginfo/TSLDebugInfoSource.h"

namespace scryer {

class TSLLookupSource : public TSLDebugInfoSource {
public:
    using TSLDebugInfoSource::TSLDebugInfoSource;

    // The offset counts lines from the procedure's first line.
    bool LocationAt(uint32_t address, TSLLocationInfo& info) const override;

protected:
    virtual std::string UnitAt(uint32_t offset) const = 0;
    virtual std::string ProcedureAt(uint32_t offset, uint32_t& byteOffset) const = 0;
    virtual int32_t LineAt(uint32_t offset, uint32_t& byteOffset) const = 0;
    virtual std::string SourceFileAt(uint32_t offset) const = 0;
};

} // namespace scryer
