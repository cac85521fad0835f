// Lookups over parsed TD32 data for an offset from the start of the code.
#pragma once

#include "crash_report/modules/debuginfo/TSLTD32InfoParser.h"

#include <string>
#include <string_view>

namespace scryer {

class TSLTD32InfoScanner : public TSLTD32InfoParser {
public:
    using TSLTD32InfoParser::TSLTD32InfoParser;

    // The first module with a segment holding the offset (its end included).
    std::string UnitAt(uint32_t offset) const;
    // The first source module with a range start <= offset < end.
    std::string SourceFileAt(uint32_t offset) const;
    // The exact line, else the line before the first one above the offset; 0 beyond the last line.
    int32_t LineAt(uint32_t offset, uint32_t& byteOffset) const;
    // The first procedure with offset <= a < offset + size, its name cleaned up.
    std::string ProcedureAt(uint32_t offset, uint32_t& byteOffset) const;

private:
    const TSLSourceModuleInfo* SourceModuleAt(uint32_t offset) const;
};

// "@Unit@TFoo@Bar$qqrv" in unit "Unit" gives "TFoo.Bar": the leading "@" and the signature from the
// first "$" go, "@" becomes ".", ".." becomes ".@", and a leading unit name is removed.
std::string CleanProcedureName(std::string name, std::string_view unit);

} // namespace scryer
