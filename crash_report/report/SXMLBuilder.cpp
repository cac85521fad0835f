/*
 * Escapes text into ASCII character references and writes TXMLItem trees. Attributes are escaped
 * and appended to a text when added, and content is escaped when set. Write walks the children
 * depth-first, each level two blanks further in. TXMLItems owns each child through a unique_ptr,
 * so references returned by AddChild stay valid as siblings are added.
 */
#include "crash_report/report/SXMLBuilder.h"

#include "crash_report/base/Utf8Encode.h"

namespace scryer {

namespace {

// Digits are gathered least significant first, padded with zeros to three, then written in
// reverse. So 9 gives "&#009;" and 8364 gives "&#8364;".
void AppendReference(std::string& out, unsigned code)
{
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + code % 10);
        code /= 10;
    } while (code);
    while (n < 3)
        digits[n++] = '0';
    out += "&#";
    while (n)
        out += digits[--n];
    out += ';';
}

} // namespace

std::string XMLEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        const auto b = static_cast<uint8_t>(c);
        if (b == 9 || b == 10 || b == 13)
            AppendReference(out, b);
        else if (b < 32)
            AppendReference(out, 32);
        else if (b == '"' || b == '&' || b == '\'' || b == '<' || b == '>' || b >= 127)
            AppendReference(out, AnsiCharToUnicode(b));
        else
            out += c;
    }
    return out;
}

TXMLItems::~TXMLItems()
{
    // Children are destroyed from the last to the first.
    while (!items_.empty())
        items_.pop_back();
}

TXMLItem& TXMLItems::Add(std::string name, TXMLItem* parent)
{
    items_.push_back(std::make_unique<TXMLItem>(std::move(name), parent));
    return *items_.back();
}

void TXMLItem::AddAttribute(std::string_view name, std::string_view value)
{
    attributes_.append(" ").append(name).append("=\"").append(XMLEscape(value)).append("\"");
}

void TXMLItem::SetContent(std::string_view content) { content_ = XMLEscape(content); }

void TXMLItem::Write(std::string& out, std::string_view indent) const
{
    out.append(indent).append("<").append(name_).append(attributes_);
    // Content and children are the only tests for the short form; attributes alone still give
    // "<name attrs/>".
    if (content_.empty() && children_.Count() == 0) {
        out.append("/>\r\n");
        return;
    }
    out.append(">").append(content_);
    if (children_.Count()) {
        out.append("\r\n");
        const std::string inner = std::string(indent) + "  ";
        for (size_t i = 0; i < children_.Count(); ++i)
            children_[i].Write(out, inner);
        out.append(indent);
    }
    out.append("</").append(name_).append(">\r\n");
}

std::string TXMLItem::AsText() const
{
    std::string out;
    Write(out, "");
    return out;
}

} // namespace scryer
