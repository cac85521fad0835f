// The tables of a report (call stack, modules, processes): "|"-separated cells padded to their
// column's width, dash rows as wide as the table, every row ending in CR LF. Readers cut the rows
// at "|" and by line, so a cell never holds either.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scryer {

// The text as a cell holds it: "|" becomes "!", every run of control characters one blank.
std::string CellText(std::string_view text);

class ReportTable {
public:
    // Each column starts as wide as its caption, and at least its minimum.
    ReportTable(const std::vector<std::string>& captions, const std::vector<size_t>& minimumWidths);

    size_t ColumnCount() const { return widths_.size(); }
    size_t ColumnWidth(size_t column) const { return widths_[column]; }
    // Widens the columns to hold the cells (already made cell texts).
    void Fit(const std::vector<std::string>& cells);
    void Widen(size_t column, size_t width);
    // The table's width: the columns and a "|" before each and after the last.
    size_t Width() const;

    // A dash row, the caption row and another dash row.
    void AppendHead(std::string& out) const;
    void AppendRow(std::string& out, const std::vector<std::string>& cells) const;
    // W dashes, CR LF.
    void AppendDashRow(std::string& out) const;
    // "|", W-2 times `fill`, "|", CR LF.
    void AppendRuleRow(std::string& out, char fill) const;
    // One cell across the whole table.
    void AppendWideRow(std::string& out, const std::string& cell) const;

private:
    std::vector<std::string> captions_;
    std::vector<size_t> widths_;
};

// "<title>:" CR LF and dashes as long as the title and one more, CR LF, CR LF: the place of a
// section left out of the report.
std::string SectionStub(const std::string& title);

} // namespace scryer
