/*
 * Text helpers taking string_view input. PosFrom and CopyView use 1-based positions and return 0
 * or an empty view, rather than failing, when the start lies outside the text.
 */
#include "crash_report/base/TextHelpers.h"

namespace scryer {

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement)
{
    // An empty find would match at every position without advancing, so the text comes back
    // unchanged.
    if (find.empty())
        return std::string(text);
    std::string out;
    size_t from = 0;
    // Matches do not overlap, because the search resumes after each match: "aaa" with "aa"
    // replaced by "b" gives "ba".
    for (size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, from)) {
        out.append(text.substr(from, at - from)).append(replacement);
        from = at + find.size();
    }
    out.append(text.substr(from));
    return out;
}

size_t PosFrom(std::string_view find, std::string_view text, size_t start)
{
    // start is 1-based: PosFrom("b", "abcb", 3) searches from index 2, finds index 3 and returns
    // 4.
    if (start < 1 || find.empty() || start > text.size())
        return 0;
    size_t at = text.find(find, start - 1);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::vector<std::string> SplitToList(std::string_view text, std::string_view separators)
{
    std::vector<std::string> list;
    size_t from = 0;
    // The <= reads the piece after the last separator. Once a separator search reaches the end,
    // from passes the size and the loop ends; for "a,b," the pieces are "a", "b" and a dropped
    // empty one.
    while (from <= text.size()) {
        size_t at = text.find_first_of(separators, from);
        if (at == std::string_view::npos)
            at = text.size();
        std::string piece = Trim(text.substr(from, at - from));
        if (!piece.empty())
            list.push_back(std::move(piece));
        from = at + 1;
    }
    return list;
}

std::string_view CopyView(std::string_view text, size_t index, size_t count)
{
    if (index < 1 || index > text.size())
        return {};
    // substr clamps count to the text, so CopyView("abc", 2, 10) gives "bc".
    return text.substr(index - 1, count);
}

bool HasLineBreakOrNul(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string ShowLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r')
            out += "<CR>";
        else if (c == '\n')
            out += "<LF>";
        else if (c == '\0')
            out += "<NUL>";
        else
            out += c;
    }
    return out;
}

std::string HeaderSafeText(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '"' || static_cast<unsigned char>(c) < ' ')
            c = '_';
    return out;
}

std::string SingleLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool inRun = false;
    for (char c : text) {
        // A run such as "\r\n\t" becomes one blank, while blanks already in the text are kept as
        // they are.
        if (static_cast<unsigned char>(c) < 32) {
            if (!inRun)
                out.push_back(' ');
            inRun = true;
        } else {
            out.push_back(c);
            inRun = false;
        }
    }
    return out;
}

std::string PadRight(std::string_view text, size_t width)
{
    std::string out(text);
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}

} // namespace scryer
