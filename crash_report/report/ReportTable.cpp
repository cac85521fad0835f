/*
 * Builds the fixed-width text tables of a report. The constructor sets each column to its
 * caption's width or its minimum, and Fit and Widen only ever grow columns as rows are measured.
 * The Append methods then write every row at those widths, so each one comes out Width()
 * characters plus CR LF. All cells should be measured before rows are appended, since a row
 * written before a later widening would not line up with the rows after it.
 */
#include "crash_report/report/ReportTable.h"

#include "crash_report/base/TextHelpers.h"

#include <algorithm>

namespace scryer {

std::string CellText(std::string_view text)
{
    std::string out = SingleLine(text);
    std::replace(out.begin(), out.end(), '|', '!');
    return out;
}

ReportTable::ReportTable(const std::vector<std::string>& captions, const std::vector<size_t>& minimumWidths)
{
    for (size_t c = 0; c < captions.size(); ++c) {
        captions_.push_back(CellText(captions[c]));
        widths_.push_back(std::max(captions_.back().size(), c < minimumWidths.size() ? minimumWidths[c] : 0));
    }
}

void ReportTable::Fit(const std::vector<std::string>& cells)
{
    for (size_t c = 0; c < cells.size() && c < widths_.size(); ++c)
        Widen(c, cells[c].size());
}

void ReportTable::Widen(size_t column, size_t width)
{
    if (column < widths_.size())
        widths_[column] = std::max(widths_[column], width);
}

size_t ReportTable::Width() const
{
    // One "|" per column plus the closing one: widths 3 and 5 give 3 + 5 + 3 = 11.
    size_t width = widths_.size() + 1;
    for (size_t w : widths_)
        width += w;
    return width;
}

void ReportTable::AppendHead(std::string& out) const
{
    AppendDashRow(out);
    AppendRow(out, captions_);
    AppendDashRow(out);
}

void ReportTable::AppendRow(std::string& out, const std::vector<std::string>& cells) const
{
    for (size_t c = 0; c < widths_.size(); ++c) {
        const std::string_view cell = c < cells.size() ? std::string_view(cells[c]) : std::string_view();
        out += '|';
        out += cell;
        // A cell longer than its column adds no padding and is written whole, pushing that row's
        // closing "|" further right.
        out.append(widths_[c] - std::min(widths_[c], cell.size()), ' ');
    }
    out += "|\r\n";
}

void ReportTable::AppendDashRow(std::string& out) const
{
    out.append(Width(), '-');
    out += "\r\n";
}

void ReportTable::AppendRuleRow(std::string& out, char fill) const
{
    out += '|';
    out.append(Width() - 2, fill);
    out += "|\r\n";
}

void ReportTable::AppendWideRow(std::string& out, const std::string& cell) const
{
    out += '|';
    out += PadRight(cell, Width() - 2);
    out += "|\r\n";
}

std::string SectionStub(const std::string& title)
{
    // For example, "Modules" gives "Modules:", eight dashes and then an empty line.
    return title + ":\r\n" + std::string(title.size() + 1, '-') + "\r\n\r\n";
}

} // namespace scryer
