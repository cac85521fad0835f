/*
 * Brings texts to CR LF line breaks and trims trailing breaks. It copies only when HasLoneBreak
 * finds a CR or LF that is not part of a pair.
 */
#include "crash_report/ReportLineBreaks.h"

namespace scryer {

namespace {

bool HasLoneBreak(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            return true;
        // The i > 0 test lets a leading LF pass, and NormalizeLineBreaks keeps it as it is.
        if (text[i] == '\n' && i > 0 && text[i - 1] != '\r')
            return true;
    }
    return false;
}

} // namespace

std::string NormalizeLineBreaks(std::string_view text)
{
    if (!HasLoneBreak(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 16 + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skipping the LF of an existing pair keeps it from being doubled: "a\rb\nc" becomes
            // "a\r\nb\r\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n' && i > 0) {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string_view TrimRightCRLF(std::string_view text)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return text.substr(0, end);
}

} // namespace scryer
