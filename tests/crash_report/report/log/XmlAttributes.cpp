/*
 * Reads an attribute value out of XML text, then turns its decimal character references back into
 * single bytes. RawAttribute returns the value still escaped, and Unescape decodes it.
 */
#include "XmlAttributes.h"

#include <cstdlib>

namespace fixture {

namespace {

const unsigned kCp1252High[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                  0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

char ToAnsi(unsigned code)
{
    // Code points below 0x80 and from 0xA0 to 0xFF map to themselves. Any other code is looked up
    // in the 32-entry table, where index i gives byte 0x80 + i; one that isn't found becomes '?'.
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<char>(code);
    for (unsigned i = 0; i < 32; ++i)
        if (kCp1252High[i] == code)
            return static_cast<char>(0x80 + i);
    return '?';
}

} // namespace

std::string RawAttribute(const std::string& xml, const std::string& anchor, const std::string& attribute)
{
    // Only the tag that starts at the anchor is searched: a name found past its '>' counts as
    // absent. The leading space keeps "id" from matching inside a longer attribute name. A missing
    // anchor or attribute gives "".
    size_t at = xml.find(anchor);
    if (at == std::string::npos)
        return {};
    const size_t tagEnd = xml.find('>', at);
    const size_t name = xml.find(" " + attribute + "=\"", at);
    if (name == std::string::npos || name > tagEnd)
        return {};
    const size_t start = name + attribute.size() + 3;
    return xml.substr(start, xml.find('"', start) - start);
}

std::string Unescape(const std::string& raw)
{
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Only "&#digits;" references are decoded, so "&#65;" gives 'A'; named entities are copied
        // as they stand.
        if (raw.compare(i, 2, "&#") == 0) {
            const size_t end = raw.find(';', i);
            out += ToAnsi(static_cast<unsigned>(std::strtoul(raw.substr(i + 2, end - i - 2).c_str(), nullptr, 10)));
            i = end;
        } else {
            out += raw[i];
        }
    }
    return out;
}

} // namespace fixture
