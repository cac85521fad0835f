/*
 * Lays out multi-line values for report rows and reads them back. LayOutRowValue normalizes
 * breaks, marks ": " as ":_", puts the indent after each break and writes blank lines as ".".
 * DecodeRowValue splits on CR LF, trims each line, empties "." lines and turns ":_" back into ":
 * ".
 */
#include "crash_report/ReportRowValue.h"

#include "crash_report/ReportLineBreaks.h"
#include "crash_report/TextHelpers.h"

#include <vector>

namespace scryer {

namespace {

// Lines between CR LF; a final CR LF ends the last line rather than starting an empty one.
std::vector<std::string_view> SplitCRLF(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t at = text.find("\r\n", from);
        if (at == std::string_view::npos)
            at = text.size();
        lines.push_back(text.substr(from, at - from));
        // Steps past both break characters; a text that ends in CR LF stops here without an empty
        // last line.
        from = at + 2;
    }
    return lines;
}

} // namespace

std::string LayOutRowValue(std::string_view value, size_t indent)
{
    std::string normal = NormalizeLineBreaks(value);
    // A single line is returned without marking or indenting.
    if (normal.find("\r\n") == std::string::npos)
        return normal;
    std::string marked = ReplaceAll(normal, ": ", ":_");
    std::string out;
    out.reserve(marked.size() + 16);
    bool first = true;
    for (std::string_view line : SplitCRLF(marked)) {
        if (!first)
            out.append("\r\n").append(indent, ' ');
        out.append(TrimmedView(line).empty() ? std::string_view(".") : line);
        first = false;
    }
    return out;
}

std::string DecodeRowValue(std::string_view stored)
{
    std::vector<std::string_view> lines = SplitCRLF(stored);
    // Single-line values were never marked by LayOutRowValue, so only trimming applies.
    if (lines.size() <= 1)
        return Trim(stored);
    std::string joined;
    joined.reserve(stored.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = TrimmedView(lines[i]);
        if (i > 0)
            joined += "\r\n";
        if (line != ".")
            joined += ReplaceAll(line, ":_", ": ");
    }
    return Trim(joined);
}

} // namespace scryer
