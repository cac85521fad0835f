/*
 * Lays out a fixed-width text table of call-stack entries with six option captions. A first pass
 * over the shown entries measures each column; a second pass writes separator, header, separator,
 * one row per shown entry and a closing separator.
 */
#include "crash_report/modules/FormatCallStackRows.h"

#include "crash_report/base/FileNameText.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <algorithm>
#include <cstdio>

namespace scryer {

namespace {

// Only kinds 2 to 4 are shown; both passes use this same test, so widths and rows match.
bool Named(const StackEntry& entry) { return entry.kind >= 2 && entry.kind <= 4; }

std::string LineAndOffset(const StackEntry& entry)
{
    return std::to_string(entry.line) + "[" + std::to_string(entry.offset) + "]";
}

std::array<std::string, 6> Cells(const StackEntry& entry)
{
    char address[16];
    // Eight uppercase hex digits, which is why the address column starts at width 8 and is never
    // measured.
    std::snprintf(address, sizeof(address), "%08X", static_cast<unsigned>(entry.address));
    // The module column holds the file name alone, empty without a module; the line cell stays
    // empty when the line is 0.
    return {address,         entry.module ? ExtractFileName(entry.module->fileName) : std::string(),
            entry.unit,      entry.className,
            entry.procedure, entry.line != 0 ? LineAndOffset(entry) : std::string()};
}

} // namespace

std::array<std::string, 6> CallStackCaptions(const TScryerModuleOptions& options)
{
    std::array<std::string, 6> captions;
    for (size_t i = 0; i < captions.size(); ++i)
        captions[i] = options.Text(TextAfter(TextId::StackAddressColumn, static_cast<int>(i)));
    return captions;
}

void FormatCallStackRows(const TScryerStackList* list, const std::array<std::string, 6>& captions,
                         std::vector<std::string>& lines)
{
    if (!list)
        return;
    std::array<size_t, 6> widths{8, 0, 0, 0, 0, 0};
    bool any = false;
    for (size_t i = 0; i < list->Count(); ++i) {
        const StackEntry* entry = list->Items(i);
        if (!entry || !Named(*entry))
            continue;
        any = true;
        std::array<std::string, 6> cells = Cells(*entry);
        cells[5] = LineAndOffset(*entry); // counts also where the cell stays empty
        for (size_t c = 1; c < cells.size(); ++c)
            widths[c] = std::max(widths[c], cells[c].size());
    }
    if (!any)
        return;
    // Seven bars, one leading and one after each column; widths 8, 10, 5, 6, 9, 7 give a row and
    // separator length of 52.
    size_t total = 7;
    for (size_t c = 0; c < widths.size(); ++c) {
        widths[c] = std::max(widths[c], captions[c].size());
        total += widths[c];
    }
    auto row = [&](const std::array<std::string, 6>& cells) {
        std::string text = "|";
        for (size_t c = 0; c < cells.size(); ++c) {
            text += cells[c];
            // Cells are padded to the column width; the min keeps the subtraction from wrapping if
            // a cell is wider.
            text.append(widths[c] - std::min(widths[c], cells[c].size()), ' ');
            text += '|';
        }
        return text;
    };
    const std::string separator(total, '-');
    lines.push_back(separator);
    lines.push_back(row(captions));
    lines.push_back(separator);
    for (size_t i = 0; i < list->Count(); ++i) {
        const StackEntry* entry = list->Items(i);
        if (entry && Named(*entry))
            lines.push_back(row(Cells(*entry)));
    }
    lines.push_back(separator);
}

} // namespace scryer
