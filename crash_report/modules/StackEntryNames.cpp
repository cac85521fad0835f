/*
 * Normalizes the names kept for a located stack frame. Texts are cut to 255 characters, a
 * procedure's leading '@' is renamed, dotted names are split, and frames of listed units are
 * cleared.
 */
#include "crash_report/modules/StackEntryNames.h"

#include "crash_report/base/TextHelpers.h"

#include <algorithm>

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
    // With maxParts 3, "a.b.c.d" gives "a", "b" and "c.d"; a maxParts of 0 or 1 gives the whole
    // text as one part.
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

bool CutBackOwnUnit(StackEntry& entry, const std::vector<std::string>& ownUnits)
{
    // binary_search with LessText needs ownUnits sorted by that same order; a frame with an empty
    // unit is never cut.
    if (entry.unit.empty() || !std::binary_search(ownUnits.begin(), ownUnits.end(), entry.unit, LessText))
        return false;
    entry.kind = 1;
    entry.unit.clear();
    entry.className.clear();
    entry.procedure.clear();
    entry.line = 0;
    entry.offset = 0;
    return true;
}

} // namespace scryer
