#include "crash_report/ui/PageRtf.h"

#include "crash_report/base/TextHelpers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace scryer {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the markup unit at `i`: an escaped character, a "\'hh" byte, a control word with
// its number and delimiter blank, or one plain character. Edits by position never split a unit, so
// no text can turn into markup however its characters fall on the positions.
size_t UnitLength(const std::string& line, size_t i)
{
    if (line[i] != '\\' || i + 1 >= line.size())
        return 1;
    const char next = line[i + 1];
    if (next == '\'')
        return std::min<size_t>(4, line.size() - i);
    if (!IsLetter(next))
        return 2;
    size_t j = i + 1;
    while (j < line.size() && IsLetter(line[j]))
        ++j;
    if (j < line.size() && (line[j] == '-' || IsDigit(line[j])))
        for (++j; j < line.size() && IsDigit(line[j]);)
            ++j;
    if (j < line.size() && line[j] == ' ')
        ++j;
    return j - i;
}

// `at` when a unit starts there, else the end of the unit that holds it.
size_t UnitBoundary(const std::string& line, size_t at)
{
    size_t i = 0;
    while (i < at && i < line.size()) {
        const size_t next = i + UnitLength(line, i);
        if (next > at)
            return next;
        i = next;
    }
    return std::min(at, line.size());
}

// 1-based positions as the pages' layout gives them; inserting past the end appends, deleting
// past the end deletes what is there.
void InsertAt(std::string& line, size_t position, std::string_view text)
{
    const size_t at = position == 0 ? 0 : std::min(position - 1, line.size());
    line.insert(UnitBoundary(line, at), text);
}

// Deletes the plain characters among `count` from `position` (the layout's blanks); escapes and
// control words stay whole.
void DeleteAt(std::string& line, size_t position, size_t count)
{
    const size_t first = position == 0 ? 0 : position - 1;
    if (first >= line.size())
        return;
    std::string kept = line.substr(0, UnitBoundary(line, first));
    for (size_t i = kept.size(); i < line.size();) {
        const size_t length = UnitLength(line, i);
        if (!(i < first + count && length == 1))
            kept.append(line, i, length);
        i += length;
    }
    line = std::move(kept);
}

// Inserts at a 0-based index found by searching, moved past the unit it falls in.
void InsertAtIndex(std::string& line, size_t index, std::string_view text)
{
    line.insert(UnitBoundary(line, index), text);
}

// The escaped text's lines (each still ending in "\par" but the last); an empty text has none.
std::vector<std::string> EscapedLines(std::string_view text)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    const std::string escaped = RTFEscape(text);
    size_t start = 0;
    for (;;) {
        const size_t end = escaped.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(escaped.substr(start));
            break;
        }
        lines.push_back(escaped.substr(start, end - start));
        start = end + 2;
    }
    // A text ending in CR LF leaves an empty piece that is no line of its own.
    if (lines.size() > 1 && lines.back().empty())
        lines.pop_back();
    return lines;
}

std::string Frame(const std::vector<std::string>& lines, const RtfFont& font)
{
    char head[256];
    std::snprintf(head, sizeof head,
                  "{\\rtf1\\ansi\\ansicpg%d\\deff0\\deflang1040{\\fonttbl{\\f0\\fmodern\\fprq1\\fcharset%d ",
                  font.codePage, font.charset);
    std::string out = head;
    out += RTFEscape(font.face);
    out += ";}}\r\n{\\colortbl ;\\red0\\green100\\blue100;\\red0\\green0\\blue0;\\red40\\green40\\blue40;"
           "\\red0\\green0\\blue160;\\red160\\green0\\blue0;\\red80\\green80\\blue80;\\red0\\green100\\blue0;}\r\n";
    out += "\\f0\\fs" + std::to_string(font.pointSize * 2) + "\r\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i + 1 < lines.size())
            out += "\r\n";
    }
    return out + "}";
}

bool EndsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

std::string GeneralRow(std::string line)
{
    if (line.size() > 1 && EndsWith(line, ":\\par") && line[0] != ' ')
        return "\\cf3\\b " + line + "\\b0";
    if (!line.empty() && line[0] == '-')
        return "\\cf3 " + line;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos)
        return line;
    const std::string prefix = "\\cf5 ";
    line = prefix + line.substr(0, colon + 1) + "\\cf4 " + line.substr(colon + 1);
    // The label starts at the blank after the row number ("  1.2 Label"), which is searched for
    // past the colour word's own digit.
    const size_t digit = line.find_first_of("0123456789", prefix.size());
    if (digit != std::string::npos && digit < prefix.size() + colon) {
        const size_t blank = line.find(' ', digit);
        if (blank != std::string::npos)
            InsertAtIndex(line, blank, "\\cf2 ");
    }
    return line;
}

} // namespace

std::string RTFEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\' || c == '{' || c == '}') {
            out += '\\';
            out += char(c);
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\\par\r\n";
            ++i;
        } else if (c < 0x20 && c != '\t') {
            static const char digits[] = "0123456789abcdef";
            out += "\\'";
            out += digits[c >> 4];
            out += digits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string BuildGeneralTabRTF(std::string_view header, const RtfFont& font)
{
    std::vector<std::string> lines = EscapedLines(header);
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = i == 0 ? "\\cf1\\b " + lines[i] + "\\b0" : GeneralRow(std::move(lines[i]));
    return Frame(lines, font);
}

std::string BuildAssemblerTabRTF(std::string_view section, const RtfFont& font)
{
    std::vector<std::string> lines = EscapedLines(section);
    for (std::string& line : lines) {
        if (line.empty() || line[0] != ';') {
            line = "\\cf5 " + line;
            InsertAt(line, 15, "\\cf4\\b ");
            const size_t blank = line.find(' ', 22);
            if (blank == std::string::npos)
                line += "\\b0";
            else
                InsertAtIndex(line, blank, "\\b0\\cf7 ");
        }
        const size_t semicolon = line.find(';');
        if (semicolon != std::string::npos)
            InsertAtIndex(line, semicolon, "\\cf6 ");
    }
    return Frame(lines, font);
}

std::string BuildCPUTabRTF(std::string_view section, const RtfFont& font, int dashWidth)
{
    std::vector<std::string> lines = EscapedLines(section);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& line = lines[i];
        const size_t number = i + 1;
        if (number == 1) {
            line = "\\cf3\\b " + line + "\\cf2\\b0";
        } else if (number == 2) {
            line = "\\cf3 " + line + "\\cf2";
        } else if (number >= 3 && number <= 6) {
            InsertAt(line, 6, "\\cf4 ");
            InsertAt(line, 19, "\\cf2 ");
            InsertAt(line, 32, "\\cf4 ");
            InsertAt(line, 45, "\\cf2 ");
        } else if (number == 8) {
            const size_t cut = UnitBoundary(line, 21);
            const std::string left = Trim(std::string_view(line).substr(0, cut));
            const std::string right = Trim(std::string_view(line).substr(cut));
            line = "\\pard\\tx" + std::to_string(dashWidth * 15) + "\\cf3\\b " + left + "\\tab " + right + "\\cf2\\b0";
        } else if (number == 9) {
            DeleteAt(line, 19, 3);
            InsertAt(line, 19, "\\tab ");
            line = "\\cf3 " + line + "\\cf2";
        } else if (number >= 10) {
            InsertAt(line, 11, "\\cf4 ");
            InsertAt(line, 24, "\\cf2 ");
            DeleteAt(line, 29, 3);
            InsertAt(line, 29, "\\tab ");
            InsertAt(line, 44, "\\cf4 ");
            InsertAt(line, 96, "\\cf5 ");
            line += "\\cf2 ";
        }
    }
    return Frame(lines, font);
}

} // namespace scryer
