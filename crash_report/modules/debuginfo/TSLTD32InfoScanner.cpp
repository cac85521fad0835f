/*
 * Answers unit, source-file, line and procedure queries by linear scans over the lists the parser
 * built, taking the first match in list order. Procedure names are cleaned against the unit found
 * for the same offset.
 */
#include "crash_report/modules/debuginfo/TSLTD32InfoScanner.h"

#include <algorithm>
#include <cctype>

namespace scryer {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::string CleanProcedureName(std::string name, std::string_view unit)
{
    // Past a leading '@', the part from the first '$' goes, together with an '@' directly before
    // it.
    if (!name.empty() && name.front() == '@') {
        name.erase(0, 1);
        size_t dollar = name.find('$');
        if (dollar != std::string::npos) {
            if (dollar > 0 && name[dollar - 1] == '@')
                --dollar;
            name.erase(dollar);
        }
    }
    std::replace(name.begin(), name.end(), '@', '.');
    // Example: "A@@B" becomes "A..B" and then "A.@B"; the search resumes two characters past each
    // match.
    for (size_t at = name.find(".."); at != std::string::npos; at = name.find("..", at + 2))
        name[at + 1] = '@';
    if (!unit.empty() && StartsWithNoCase(name, unit))
        name.erase(0, std::min(name.size(), unit.size() + 1));
    return name;
}

std::string TSLTD32InfoScanner::UnitAt(uint32_t offset) const
{
    for (const auto& module : Modules())
        for (const TSLSegmentInfo& segment : module->segments)
            if (segment.offset <= offset && offset - segment.offset <= segment.size)
                return Names(module->nameIndex);
    return {};
}

const TSLSourceModuleInfo* TSLTD32InfoScanner::SourceModuleAt(uint32_t offset) const
{
    for (const auto& source : SourceModules())
        for (const TSLSourceRange& range : source->ranges)
            if (range.start <= offset && offset < range.end)
                return source.get();
    return nullptr;
}

std::string TSLTD32InfoScanner::SourceFileAt(uint32_t offset) const
{
    const TSLSourceModuleInfo* source = SourceModuleAt(offset);
    return source ? Names(source->nameIndex) : std::string();
}

int32_t TSLTD32InfoScanner::LineAt(uint32_t offset, uint32_t& byteOffset) const
{
    byteOffset = 0;
    const TSLSourceModuleInfo* source = SourceModuleAt(offset);
    if (!source)
        return 0;
    const std::vector<TSLLineInfo>& lines = source->lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        // Example: with lines at 0x10 and 0x30, offset 0x20 gives the line at 0x10 with a
        // byteOffset of 0x10.
        if (lines[i].offset == offset)
            return int32_t(lines[i].line);
        if (lines[i].offset > offset) {
            // An offset before the first line has no line.
            if (i == 0)
                return 0;
            byteOffset = offset - lines[i - 1].offset;
            return int32_t(lines[i - 1].line);
        }
    }
    // The last line's code runs on to the end of the source module's range, which holds offset.
    if (lines.empty())
        return 0;
    byteOffset = offset - lines.back().offset;
    return int32_t(lines.back().line);
}

std::string TSLTD32InfoScanner::ProcedureAt(uint32_t offset, uint32_t& byteOffset) const
{
    byteOffset = 0;
    for (const auto& symbol : Symbols()) {
        if (symbol->symbolType != kSymLocalProc && symbol->symbolType != kSymGlobalProc)
            continue;
        const auto& proc = static_cast<const TSLProcSymbolInfo&>(*symbol);
        // The subtraction follows the lower-bound test, so it cannot wrap; a procedure of size 0
        // never matches.
        if (proc.offset <= offset && offset - proc.offset < proc.size) {
            byteOffset = offset - proc.offset;
            return CleanProcedureName(Names(proc.nameIndex), UnitAt(offset));
        }
    }
    return {};
}

} // namespace scryer
