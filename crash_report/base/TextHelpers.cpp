#include "crash_report/base/TextHelpers.h"

namespace scryer {

namespace {

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

} // namespace

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement)
{
    if (find.empty())
        return std::string(text);
    std::string out;
    size_t from = 0;
    for (size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, from)) {
        out.append(text.substr(from, at - from)).append(replacement);
        from = at + find.size();
    }
    out.append(text.substr(from));
    return out;
}

size_t PosFrom(std::string_view find, std::string_view text, size_t start)
{
    if (start < 1 || find.empty() || start > text.size())
        return 0;
    size_t at = text.find(find, start - 1);
    return at == std::string_view::npos ? 0 : at + 1;
}

std::vector<std::string> SplitToList(std::string_view text, std::string_view separators)
{
    std::vector<std::string> list;
    size_t from = 0;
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

std::vector<std::string> SplitToListKeepingSeparators(std::string_view text, std::string_view separators,
                                                      bool keepEmpty)
{
    std::vector<std::string> list;
    size_t from = 0;
    while (from < text.size()) {
        size_t at = text.find_first_of(separators, from);
        const size_t end = at == std::string_view::npos ? text.size() : at + 1;
        if (keepEmpty || end - from > (at == std::string_view::npos ? 0 : 1))
            list.emplace_back(text.substr(from, end - from));
        from = end;
    }
    return list;
}

std::string_view CopyView(std::string_view text, size_t index, size_t count)
{
    if (index < 1 || index > text.size())
        return {};
    return text.substr(index - 1, count);
}

std::string SingleLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    bool inRun = false;
    for (char c : text) {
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

std::string_view TrimmedView(std::string_view text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string Trim(std::string_view text) { return std::string(TrimmedView(text)); }

std::string LowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = LowerAscii(c);
    return out;
}

bool LessText(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(LowerAscii(a[i]));
        const unsigned char y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

} // namespace scryer
