#include "crash_report/report/ReportSections.h"

namespace scryer {

namespace {

constexpr std::string_view kTableTop = "-\r\n|";
constexpr std::string_view npos_view{};
constexpr size_t npos = std::string_view::npos;

size_t LineStart(std::string_view text, size_t at)
{
    if (at == 0 || at > text.size())
        return 0;
    const size_t lf = text.rfind('\n', at - 1);
    return lf == npos ? 0 : lf + 1;
}

size_t LineEnd(std::string_view text, size_t at)
{
    const size_t cr = text.find("\r\n", at);
    return cr == npos ? text.size() : cr;
}

// Start of the line after the one holding `at`; text.size() at the end.
size_t NextLine(std::string_view text, size_t at)
{
    const size_t end = LineEnd(text, at);
    return end >= text.size() ? text.size() : end + 2;
}

std::string_view Line(std::string_view text, size_t start) { return text.substr(start, LineEnd(text, start) - start); }

std::string_view TrimRightBreaksAndBlanks(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n' || text[end - 1] == ' '))
        --end;
    return text.substr(0, end);
}

// A table from the start of its dash line to the last "-" of its closing dash row.
std::string_view TableFrom(std::string_view text, size_t dashLine)
{
    const size_t close = text.find("-\r\n\r\n", dashLine);
    return close == npos ? npos_view : text.substr(dashLine, close + 1 - dashLine);
}

// Lines from `start` up to (not including) the next empty line, without the final CR LF.
std::string_view LinesUpToEmpty(std::string_view text, size_t start)
{
    size_t at = start;
    while (at < text.size() && !Line(text, at).empty())
        at = NextLine(text, at);
    size_t end = at;
    if (end > start && end >= 2 && text.substr(end - 2, 2) == "\r\n")
        end -= 2;
    return end > start ? text.substr(start, end - start) : npos_view;
}

size_t CallStackEnd(std::string_view text)
{
    const size_t top = text.find(kTableTop);
    if (top == npos)
        return npos;
    const size_t close = text.find("-\r\n\r\n", top);
    return close == npos ? npos : close + 1;
}

struct Title {
    size_t dashLine = npos; // start of the dash line under the title
};

// The next title (a line ending in ":" that starts with neither a blank, "|" nor "-", followed by a
// line starting with "-") at or after the line holding `from`.
Title NextTitle(std::string_view text, size_t from)
{
    for (size_t at = LineStart(text, from); at < text.size(); at = NextLine(text, at)) {
        std::string_view line = Line(text, at);
        if (line.empty() || line.back() != ':' || line[0] == ' ' || line[0] == '|' || line[0] == '-')
            continue;
        const size_t next = NextLine(text, at);
        if (next < text.size() && text[next] == '-')
            return {next};
    }
    return {};
}

// The table under a title (empty for a stub); `after` moves past what the title holds.
std::string_view TitledTable(std::string_view text, Title title, size_t& after)
{
    after = NextLine(text, title.dashLine);
    if (after >= text.size() || text[after] != '|')
        return npos_view;
    std::string_view table = TableFrom(text, title.dashLine);
    if (!table.empty())
        after = title.dashLine + table.size();
    return table;
}

// The n-th title after the call-stack table (1-based), its tables skipped.
Title NthTitleAfterCallStack(std::string_view text, int n, std::string_view* table)
{
    size_t at = CallStackEnd(text);
    if (at == npos)
        return {};
    Title title;
    for (int i = 0; i < n; ++i) {
        title = NextTitle(text, at);
        if (title.dashLine == npos)
            return {};
        std::string_view found = TitledTable(text, title, at);
        if (table)
            *table = found;
    }
    return title;
}

} // namespace

std::string_view TrimRightCRLF(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(0, end);
}

std::string ReportVersion(std::string_view report)
{
    std::string_view first = Line(report, 0);
    return first.size() > 10 ? std::string(first.substr(10)) : std::string();
}

bool IsOlderLayout(std::string_view version) { return version < std::string_view("6.0"); }
bool IsOldestLayout(std::string_view version) { return version < std::string_view("5.0"); }

size_t ReportHeaderLimit(std::string_view report)
{
    const size_t top = report.find(kTableTop);
    return top == npos ? report.size() : top;
}

std::string_view ReportHeaderSection(std::string_view report)
{
    const size_t top = report.find(kTableTop);
    if (top == npos)
        return {};
    const size_t dashLine = LineStart(report, top);
    const size_t titleLine = dashLine >= 2 ? LineStart(report, dashLine - 2) : 0;
    return TrimRightBreaksAndBlanks(report.substr(0, titleLine));
}

std::string_view ReportCallStackSection(std::string_view report)
{
    const size_t top = report.find(kTableTop);
    return top == npos ? npos_view : TableFrom(report, LineStart(report, top));
}

std::string_view ReportModulesSection(std::string_view report)
{
    std::string_view table;
    NthTitleAfterCallStack(report, 1, &table);
    return table;
}

std::string_view ReportProcessesSection(std::string_view report)
{
    if (IsOlderLayout(ReportVersion(report)))
        return {};
    std::string_view table;
    NthTitleAfterCallStack(report, 2, &table);
    return table;
}

std::string_view ReportAssemblerSection(std::string_view report)
{
    if (IsOlderLayout(ReportVersion(report)))
        return {};
    const Title title = NthTitleAfterCallStack(report, 3, nullptr);
    return title.dashLine == npos ? npos_view : LinesUpToEmpty(report, NextLine(report, title.dashLine));
}

std::string_view ReportCPUSection(std::string_view report)
{
    const size_t top = report.find(kTableTop);
    if (top == npos)
        return {};
    const int emptyLines = IsOlderLayout(ReportVersion(report)) ? 2 : 4;
    size_t at = LineStart(report, top);
    for (int seen = 0; at < report.size() && seen < emptyLines; at = NextLine(report, at))
        if (Line(report, at).empty())
            ++seen;
    // Registers up to the empty line after them, then the stack and dump lines up to the next.
    const size_t start = at;
    for (int seen = 0; at < report.size(); at = NextLine(report, at)) {
        if (Line(report, at).empty() && ++seen == 2)
            break;
    }
    std::string_view section = at > start ? TrimRightCRLF(report.substr(start, at - start)) : npos_view;
    return section.find("EAX") == npos ? npos_view : section;
}

std::string_view ReportReproduceSection(std::string_view report)
{
    if (!IsOldestLayout(ReportVersion(report)))
        return {};
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        at = report.find(kTableTop, at);
        if (at == npos)
            return {};
        at += 1;
    }
    for (int i = 0; i < 3; ++i) {
        at = report.find(":\r\n-", at);
        if (at == npos)
            return {};
        at += 3;
    }
    return LinesUpToEmpty(report, NextLine(report, at));
}

} // namespace scryer
