/*
 * Encodes a header row's value for storage and decodes it back. LayOutRowValue marks multi-line
 * values so their continuation lines cannot read as rows, and DecodeRowValue undoes those marks
 * line by line.
 */
#include "crash_report/report/ReportRowValue.h"

#include "crash_report/base/LineBreaks.h"
#include "crash_report/base/TextHelpers.h"

#include <vector>

namespace scryer {

std::string LayOutRowValue(std::string_view value, size_t indent)
{
    std::string normal = NormalizeLineBreaks(value, true);
    if (normal.find("\r\n") == std::string::npos)
        return normal;
    std::string marked = ReplaceAll(normal, ": ", ":_");
    std::string out;
    out.reserve(marked.size() + 16);
    bool first = true;
    for (const std::string& line : SplitCrLfLines(marked)) {
        if (!first)
            out.append("\r\n").append(indent, ' ');
        // A blank or blanks-only line is stored as "." so the value holds no empty line; for
        // example "a\r\n\r\nb" with indent 4 gives "a\r\n    .\r\n    b".
        out.append(TrimmedView(line).empty() ? std::string(".") : line);
        first = false;
    }
    return out;
}

std::string DecodeRowValue(std::string_view stored, bool blankPlaceholders)
{
    const std::vector<std::string> lines = SplitCrLfLines(stored);
    // A one-line stored value has no placeholders, so only ":_" is undone and a "." in it stays as
    // it is.
    if (lines.size() <= 1)
        return Trim(ReplaceAll(stored, ":_", ": "));
    std::string joined;
    joined.reserve(stored.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = TrimmedView(lines[i]);
        if (i > 0)
            joined += "\r\n";
        if (line != ".")
            joined += ReplaceAll(line, ":_", ": ");
        else if (blankPlaceholders)
            joined += ' ';
    }
    return Trim(joined);
}

} // namespace scryer
