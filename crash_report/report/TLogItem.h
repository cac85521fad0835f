// The builder of a report's header: groups of numbered rows ("  2.7 ID: 1A2B"), each group a title
// line and a dash line, labels aligned per group. Also used for the groups added to a finished
// report (custom data, request), which follow the header's last group number.
#pragma once

#include <string>

namespace scryer {

class TLogItem {
public:
    // Groups are numbered from firstGroup + 1.
    explicit TLogItem(int firstGroup = 0) : firstGroup_(firstGroup), group_(firstGroup) {}

    void Clear();
    void AddGroup(const std::string& title);
    // The row number counts hidden rows too, so a row's number never depends on what is shown.
    void AddRow(const std::string& label, const std::string& value, bool shown);
    // The text as built: rows not yet aligned, empty groups still in.
    const std::string& Text() const { return text_; }
    // The finished text: empty groups dropped, labels aligned, dash lines as wide as their rows,
    // every line ending in CR LF ("" when nothing is shown).
    std::string GetText() const;

    int GroupNumber() const { return group_; }
    int RowNumber() const { return row_; }

private:
    std::string text_;
    int firstGroup_;
    int group_;
    int row_ = 0;
};

// A value as a header row stores it: line breaks made CR LF; a multi-line value has its ": " made
// ":_", blank lines made "." and every line after the first indented by one blank.
std::string HeaderRowValue(const std::string& value);

} // namespace scryer
