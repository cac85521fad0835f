#include "crash_report/modules/StackEntryNames.h"

namespace scryer {

namespace {

constexpr size_t kMaxText = 255;

} // namespace

std::string CutEntryText(std::string text) { return text.size() > kMaxText ? text.substr(0, kMaxText) : text; }

void SetEntryProcedure(StackEntry& entry, std::string procedure)
{
    if (!procedure.empty() && procedure[0] == '@')
        procedure[0] = '_';
    entry.procedure = CutEntryText(std::move(procedure));
}

std::vector<std::string> SplitAtPoints(const std::string& text, size_t maxParts)
{
    std::vector<std::string> parts;
    size_t from = 0;
    while (parts.size() + 1 < maxParts) {
        const size_t point = text.find('.', from);
        if (point == std::string::npos)
            break;
        parts.push_back(text.substr(from, point - from));
        from = point + 1;
    }
    parts.push_back(text.substr(from));
    return parts;
}

} // namespace scryer
