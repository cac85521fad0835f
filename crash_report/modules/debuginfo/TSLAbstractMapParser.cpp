/*
 * Parses the text map in a single forward pass. Parse resets the shared position cursor_ and the
 * line-order flag, then runs FindHeader and ReadItems for four sections in a fixed order, and ends
 * with ReadLineNumbers. Each step starts at cursor_ and leaves it after what it consumed, so a
 * missing header moves cursor_ to the end of the text and every later section finds nothing.
 * ReadItem parses one line with its own Cursor and passes addresses, lengths and name texts to the
 * pure virtual handlers.
 */
#include "crash_report/modules/debuginfo/TSLAbstractMapParser.h"

namespace scryer {

namespace {

// Eight hex digits fill a uint32_t, so a ninth digit makes the read fail rather than shift bits
// out.
constexpr int kMaxHexDigits = 8;
// Nine decimal digits stay below 2^31 (999,999,999 at most), so a tenth digit fails rather than
// overflowing int32_t.
constexpr int kMaxDecimalDigits = 9;
constexpr std::string_view kLineNumbersFor = "Line numbers for";

// Space, tab, line feed, vertical tab, form feed and carriage return, so SkipWhite crosses line
// breaks while SkipBlanks stays within the line.
bool IsWhite(char ch) { return ch == ' ' || (ch >= 9 && ch <= 13); }
bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

int HexValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    return -1;
}

// A cursor over one piece of text; reads fail instead of running past its end.
struct Cursor {
    std::string_view text;
    size_t at = 0;

    bool AtEnd() const { return at >= text.size(); }
    // Returns '\0' at the end, so loops such as IsDigit(Peek()) stop there without a separate
    // bounds check.
    char Peek() const { return AtEnd() ? '\0' : text[at]; }
    void SkipWhite()
    {
        while (!AtEnd() && IsWhite(text[at]))
            ++at;
    }
    void SkipBlanks()
    {
        while (!AtEnd() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
    }

    // Hexadecimal up to its first non-hexadecimal character; a trailing H is part of the number.
    bool ReadHex(uint32_t& value)
    {
        value = 0;
        int digits = 0;
        for (int digit; !AtEnd() && (digit = HexValue(text[at])) >= 0; ++at, ++digits) {
            // The check comes before the ninth digit is added: "123456789" fails with the cursor
            // left on the "9". "1A2BH" gives 0x1A2B and moves past the H.
            if (digits == kMaxHexDigits)
                return false;
            value = value << 4 | uint32_t(digit);
        }
        // The suffix is taken only after at least one digit, so a bare "H" is not consumed.
        if (digits && (Peek() == 'H' || Peek() == 'h'))
            ++at;
        return digits > 0;
    }

    bool ReadDecimal(int32_t& value)
    {
        value = 0;
        int digits = 0;
        for (; !AtEnd() && IsDigit(text[at]); ++at, ++digits) {
            if (digits == kMaxDecimalDigits)
                return false;
            value = value * 10 + (text[at] - '0');
        }
        return digits > 0;
    }

    bool ReadAddress(MapAddress& address)
    {
        // Example: "0001:00401000" gives segment 1 and offset 0x401000. Blanks around the colon
        // make it fail.
        if (!ReadHex(address.segment) || Peek() != ':')
            return false;
        ++at;
        return ReadHex(address.offset);
    }

    // A word and, separately, everything from its start to the end of the text.
    bool ReadWord(std::string_view& word, std::string_view* rest = nullptr)
    {
        // Only blanks and tabs are skipped, so the word never starts past a line break.
        SkipBlanks();
        const size_t start = at;
        while (!AtEnd() && !IsWhite(text[at]))
            ++at;
        word = text.substr(start, at - start);
        // Example: at "Foo Bar" the word is "Foo" and rest is "Foo Bar". Over a one-line cursor,
        // rest is the remainder of the line with its inner spaces.
        if (rest)
            *rest = text.substr(start);
        return !word.empty();
    }

    // The line at the cursor without its line break; the cursor moves past the break.
    std::string_view TakeLine()
    {
        const size_t start = at;
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            end = text.size();
        // When the last line has no '\n', the cursor stays at the text's size, so AtEnd becomes
        // true.
        at = end < text.size() ? end + 1 : end;
        std::string_view line = text.substr(start, end - start);
        // Every trailing carriage return is dropped, so CRLF and LF texts give the same line.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }
};

// Text following `key` in the line, up to the line end; empty when the key is absent.
std::string_view AfterKey(std::string_view line, std::string_view key)
{
    const size_t at = line.find(key);
    if (at == std::string_view::npos)
        return {};
    // Only the first occurrence of the key counts. Example: "x M=Main ACBP=A9" with "M=" gives
    // "Main ACBP=A9". A key followed only by blanks gives an empty view.
    Cursor cursor{line, at + key.size()};
    std::string_view word, rest;
    cursor.ReadWord(word, &rest);
    return rest;
}

std::string_view TrimRight(std::string_view text)
{
    while (!text.empty() && IsWhite(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string_view CutMapName(std::string_view raw)
{
    // Example: "(Foo.pas) x" gives "Foo.pas". Without a ")", the name runs to the line break or
    // the end. "Foo (x)" gives "Foo".
    if (!raw.empty() && raw.front() == '(') {
        raw.remove_prefix(1);
        return raw.substr(0, raw.find_first_of(")\r\n"));
    }
    return raw.substr(0, raw.find_first_of(" (\t\r\n"));
}

void TSLAbstractMapParser::Parse()
{
    static const char* const kSegmentClasses[4] = {"Start", "Length", "Name", "Class"};
    static const char* const kSegments[4] = {"Detailed", "map", "of", "segments"};
    static const char* const kPublicsByName[4] = {"Address", "Publics", "by", "Name"};
    static const char* const kPublicsByValue[4] = {"Address", "Publics", "by", "Value"};
    // The reset lets a second Parse call read the same text from the start again.
    cursor_ = 0;
    lineOrderError_ = false;
    lineOrderUnit_.clear();
    if (FindHeader(kSegmentClasses))
        ReadItems(Section::SegmentClasses);
    if (FindHeader(kSegments))
        ReadItems(Section::Segments);
    if (FindHeader(kPublicsByName))
        ReadItems(Section::PublicsByName);
    if (FindHeader(kPublicsByValue))
        ReadItems(Section::PublicsByValue);
    ReadLineNumbers();
}

bool TSLAbstractMapParser::FindHeader(const char* const (&words)[4])
{
    Cursor cursor{text_, cursor_};
    while (!cursor.AtEnd()) {
        const std::string_view line = cursor.TakeLine();
        size_t from = 0;
        bool all = true;
        for (const char* word : words) {
            // Each word is searched after the end of the previous match, as a substring. "Start
            // Length Name Class" matches kSegmentClasses.
            const size_t found = line.find(word, from);
            if (found == std::string_view::npos) {
                all = false;
                break;
            }
            from = found + std::char_traits<char>::length(word);
        }
        if (all) {
            // Skips blank lines after the header so that ReadItems sees the first item's digit
            // directly.
            cursor.SkipWhite();
            cursor_ = cursor.at;
            return true;
        }
    }
    cursor_ = text_.size();
    return false;
}

void TSLAbstractMapParser::ReadItems(Section section)
{
    Cursor cursor{text_, cursor_};
    // The section ends at the first non-white character that is not a digit, such as the next
    // header. A line that ReadItem rejects is skipped without ending the section.
    while (IsDigit(cursor.Peek())) {
        ReadItem(section, cursor.TakeLine());
        cursor.SkipWhite();
    }
    cursor_ = cursor.at;
}

bool TSLAbstractMapParser::ReadItem(Section section, std::string_view line)
{
    Cursor cursor{line};
    MapAddress address;
    if (!cursor.ReadAddress(address))
        return false;
    std::string_view word, rest;
    uint32_t length = 0;
    switch (section) {
    case Section::SegmentClasses: {
        cursor.SkipBlanks();
        std::string_view className;
        // Example: "0001:00000000 0001234H .text CODE" gives length 0x1234, className "CODE" and
        // name ".text CODE", because rest runs from the name to the line end.
        if (!cursor.ReadHex(length) || !cursor.ReadWord(word, &rest) || !cursor.ReadWord(className))
            return false;
        OnSegmentClass(address, length, className, rest);
        return true;
    }
    case Section::Segments: {
        cursor.SkipBlanks();
        if (!cursor.ReadHex(length))
            return false;
        // "C=" and "M=" are searched anywhere after the length. The handler is still called with
        // empty texts when they are absent.
        const std::string_view remainder = line.substr(cursor.at);
        Cursor classCursor{AfterKey(remainder, "C=")};
        std::string_view className;
        // The class is the single word after "C=", while the unit passed on is all the text after
        // "M=" to the line end.
        classCursor.ReadWord(className);
        OnSegment(address, length, AfterKey(remainder, "M="), className);
        return true;
    }
    case Section::PublicsByName:
    case Section::PublicsByValue:
        if (!cursor.ReadWord(word, &rest))
            return false;
        if (section == Section::PublicsByName)
            OnPublicByName(address, rest);
        else
            OnPublicByValue(address, rest);
        return true;
    }
    return false;
}

void TSLAbstractMapParser::ReadLineNumbers()
{
    Cursor cursor{text_, cursor_};
    std::string_view unit;
    bool havePrevious = false;
    uint32_t previousOffset = 0;
    for (;;) {
        cursor.SkipWhite();
        // Line-number blocks continue only while the next non-white text begins exactly with "Line
        // numbers for".
        if (cursor.text.substr(cursor.at, kLineNumbersFor.size()) != kLineNumbersFor)
            break;
        cursor.at += kLineNumbersFor.size();
        // "Line numbers for unit(file) segment .text": unit up to "(", file up to ")".
        std::string_view header = cursor.TakeLine();
        while (!header.empty() && IsWhite(header.front()))
            header.remove_prefix(1);
        // Example: "Main(Main.pas) segment .text" gives unit "Main" and file "Main.pas". With no
        // "(", the unit is the whole trimmed header and the file is empty.
        const size_t open = header.find('(');
        std::string_view file;
        if (open != std::string_view::npos) {
            file = header.substr(open + 1);
            file = file.substr(0, file.find(')'));
        }
        unit = TrimRight(header.substr(0, open));
        OnLineUnit(unit, file);

        cursor.SkipWhite();
        // Pairs of decimal line and address may be separated by any white space, line breaks
        // included.
        while (IsDigit(cursor.Peek())) {
            int32_t line = 0;
            MapAddress address;
            // A malformed pair ends line reading and returns without updating cursor_.
            if (!cursor.ReadDecimal(line))
                return;
            cursor.SkipWhite();
            if (!cursor.ReadAddress(address))
                return;
            // previousOffset carries over from one unit to the next, and only offsets are
            // compared, not segments. Only the first drop is recorded, with its unit.
            if (havePrevious && address.offset < previousOffset && !lineOrderError_) {
                lineOrderError_ = true;
                lineOrderUnit_.assign(unit);
            }
            havePrevious = true;
            previousOffset = address.offset;
            OnLine(line, address);
            cursor.SkipWhite();
        }
    }
    cursor_ = cursor.at;
}

} // namespace scryer
