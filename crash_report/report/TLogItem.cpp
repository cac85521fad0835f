#include "crash_report/report/TLogItem.h"

#include "crash_report/base/LineBreaks.h"
#include "crash_report/base/TextHelpers.h"

#include <algorithm>
#include <vector>

namespace scryer {

namespace {

// A title ends in its first ":" and never starts with a blank: continuation lines of a value such
// as " Reason:" always do, and must not pass for a group.
bool IsTitleLine(const std::string& line)
{
    return !line.empty() && line[0] != ' ' && line.find(':') == line.size() - 1;
}

// Removes every group whose title is not followed by a row: its title, dash and separating line.
void DropEmptyGroups(std::vector<std::string>& lines)
{
    size_t i = 0;
    while (i < lines.size()) {
        if (!IsTitleLine(lines[i])) {
            ++i;
            continue;
        }
        if (i + 2 < lines.size() && !lines[i + 2].empty()) {
            i += 3;
            continue;
        }
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i),
                    lines.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, lines.size())));
    }
}

// Aligns the ": " of the rows from `first` up to the next empty line, indents continuation lines
// under the value column and widens the group's dash line (at first - 1) to the widest row.
void LayOutGroup(std::vector<std::string>& lines, size_t first)
{
    size_t end = first;
    while (end < lines.size() && !lines[end].empty())
        ++end;
    size_t column = 0; // 1-based position of the aligned ": "
    for (size_t i = first; i < end; ++i)
        column = std::max(column, PosFrom(": ", lines[i], 1));
    size_t widest = 0;
    for (size_t i = first; i < end; ++i) {
        const size_t pos = PosFrom(": ", lines[i], 1);
        lines[i].insert(pos ? pos - 1 : 0, column - pos, ' ');
        widest = std::max(widest, lines[i].size());
    }
    lines[first - 1] = std::string(std::max<size_t>(widest, 1), '-');
}

} // namespace

std::string HeaderRowValue(const std::string& value)
{
    std::string text = NormalizeLineBreaks(value, true);
    if (text.find("\r\n") == std::string::npos)
        return text;
    std::vector<std::string> lines = SplitCrLfLines(ReplaceAll(text, ": ", ":_"));
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += "\r\n ";
        out += TrimmedView(lines[i]).empty() ? "." : lines[i];
    }
    return out;
}

void TLogItem::Clear()
{
    text_.clear();
    group_ = firstGroup_;
    row_ = 0;
}

void TLogItem::AddGroup(const std::string& title)
{
    ++group_;
    row_ = 0;
    if (!text_.empty())
        text_ += "\r\n\r\n";
    text_ += title + ":\r\n-";
}

void TLogItem::AddRow(const std::string& label, const std::string& value, bool shown)
{
    ++row_;
    if (!shown)
        return;
    text_ +=
        "\r\n  " + std::to_string(group_) + "." + std::to_string(row_) + " " + label + ": " + HeaderRowValue(value);
}

std::string TLogItem::GetText() const
{
    std::vector<std::string> lines = SplitCrLfLines(text_);
    DropEmptyGroups(lines);
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        if (IsTitleLine(lines[i]) && lines[i + 1] == "-")
            LayOutGroup(lines, i + 2);
    // A hidden last group leaves the empty line that separated it from the group before: the header
    // then ends with an empty line, and the call stack follows after two.
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

} // namespace scryer
