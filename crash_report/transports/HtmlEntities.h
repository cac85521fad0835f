// HTML character references as the bug-tracker pages use them: a fixed table of named entities
// (Latin-1 letters and the markup characters) and decimal references.
#pragma once

#include <string>
#include <string_view>

namespace scryer {

struct HtmlEntity {
    const char* name; // with "&" and ";"
    char character;   // Windows-1252
};

constexpr int kHtmlEntityCount = 66;
extern const HtmlEntity kHtmlEntities[kHtmlEntityCount];

// One left-to-right pass, so a decoded "&" never starts another reference ("&amp;lt;" gives
// "&lt;"). Named entities are case-sensitive; "&#ddd;" gives that byte, '?' above 255;
// anything else (hexadecimal, malformed) stays as written.
std::string DecodeHTMLEntities(std::string_view text);

} // namespace scryer
