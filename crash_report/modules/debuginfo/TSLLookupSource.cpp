/*
 * Builds a location from a derived source's four offset lookups: the unit decides whether anything
 * is found, and the line at the procedure's first byte gives the line offset.
 */
#include "crash_report/modules/debuginfo/TSLLookupSource.h"

namespace scryer {

bool TSLLookupSource::LocationAt(uint32_t address, TSLLocationInfo& info) const
{
    if (!IsLoaded() || uint64_t(address) < uint64_t(Module()) + 0x1000)
        return false;
    const uint32_t offset = ModuleOffset(address);
    std::string unit = UnitAt(offset);
    if (unit.empty())
        return false;
    uint32_t procedureOffset = 0, lineOffset = 0;
    info.address = address;
    info.unitName = std::move(unit);
    info.procedureName = ProcedureAt(offset, procedureOffset);
    info.line = LineAt(offset, lineOffset);
    info.sourceName = SourceFileAt(offset);
    info.source = this;
    // Lines of hostile data may lie anywhere in 32 bits: the difference wraps instead of overflowing.
    const int32_t firstLine = LineAt(offset - procedureOffset, lineOffset);
    info.offset = static_cast<int32_t>(static_cast<uint32_t>(info.line) - static_cast<uint32_t>(firstLine));
    return true;
}

} // namespace scryer
