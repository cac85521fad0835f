/*
 * Rewrites texts to CR LF line breaks and splits them back into lines at each CR LF;
 * SplitCrLfLines copies the views that SplitCrLfViews finds.
 */
#include "crash_report/base/LineBreaks.h"

namespace scryer {

std::string NormalizeLineBreaks(std::string_view text, bool leadingLfToo)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool loneCr = c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n');
        // Example: "a\rb\nc\r\n" gives "a\r\nb\r\nc\r\n": the lone CR and the lone LF each become
        // a pair, and the existing pair is copied as it is.
        const bool loneLf = c == '\n' && (i == 0 ? leadingLfToo : text[i - 1] != '\r');
        if (loneCr || loneLf)
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

std::vector<std::string_view> SplitCrLfViews(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t at = text.find("\r\n", from);
        if (at == std::string_view::npos)
            at = text.size();
        lines.push_back(text.substr(from, at - from));
        // Skipping the two bytes lets a final CR LF end the loop: "a\r\n" yields only "a", while
        // "a\r\n\r\nb" yields "a", "" and "b".
        from = at + 2;
    }
    return lines;
}

std::vector<std::string> SplitCrLfLines(std::string_view text)
{
    const std::vector<std::string_view> views = SplitCrLfViews(text);
    return {views.begin(), views.end()};
}

} // namespace scryer
