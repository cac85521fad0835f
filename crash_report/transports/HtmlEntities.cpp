/*
 * Decodes HTML character references in one left-to-right pass. Plain bytes are copied. An "&"
 * followed by "#" is read as a decimal reference; any other "&" is matched against the
 * named-entity table. An "&" that matches neither is copied as written.
 */
#include "crash_report/transports/HtmlEntities.h"

namespace scryer {

// The table is searched in order and the first name the text starts with wins. Names carry their
// "&" and ";", so "&amp" without ";" never matches.
const HtmlEntity kHtmlEntities[kHtmlEntityCount] = {
    {"&Aacute;", '\xC1'}, {"&Eacute;", '\xC9'}, {"&Iacute;", '\xCD'}, {"&Oacute;", '\xD3'}, {"&Uacute;", '\xDA'},
    {"&Yacute;", '\xDD'}, {"&aacute;", '\xE1'}, {"&eacute;", '\xE9'}, {"&iacute;", '\xED'}, {"&oacute;", '\xF3'},
    {"&uacute;", '\xFA'}, {"&yacute;", '\xFD'}, {"&Acirc;", '\xC2'},  {"&Ecirc;", '\xCA'},  {"&Icirc;", '\xCE'},
    {"&Ocirc;", '\xD4'},  {"&Ucirc;", '\xDB'},  {"&acirc;", '\xE2'},  {"&ecirc;", '\xEA'},  {"&icirc;", '\xEE'},
    {"&ocirc;", '\xF4'},  {"&ucirc;", '\xFB'},  {"&Agrave;", '\xC0'}, {"&Egrave;", '\xC8'}, {"&Igrave;", '\xCC'},
    {"&Ograve;", '\xD2'}, {"&Ugrave;", '\xD9'}, {"&agrave;", '\xE0'}, {"&egrave;", '\xE8'}, {"&igrave;", '\xEC'},
    {"&ograve;", '\xF2'}, {"&ugrave;", '\xF9'}, {"&Auml;", '\xC4'},   {"&Euml;", '\xCB'},   {"&Iuml;", '\xCF'},
    {"&Ouml;", '\xD6'},   {"&auml;", '\xE4'},   {"&euml;", '\xEB'},   {"&iuml;", '\xEF'},   {"&ouml;", '\xF6'},
    {"&uuml;", '\xFC'},   {"&yuml;", '\xFF'},   {"&Atilde;", '\xC3'}, {"&atilde;", '\xE3'}, {"&Otilde;", '\xD5'},
    {"&otilde;", '\xF5'}, {"&aring;", '\xE5'},  {"&Aring;", '\xC5'},  {"&Oslash;", '\xD8'}, {"&oslash;", '\xF8'},
    {"&AElig;", '\xC6'},  {"&aelig;", '\xE6'},  {"&Ntilde;", '\xD1'}, {"&ntilde;", '\xF1'}, {"&Ccedil;", '\xC7'},
    {"&ccedil;", '\xE7'}, {"&szlig;", '\xDF'},  {"&THORN;", '\xDE'},  {"&thorn;", '\xFE'},  {"&ETH;", '\xD0'},
    {"&eth;", '\xF0'},    {"&amp;", '&'},       {"&quot;", '"'},      {"&lt;", '<'},        {"&gt;", '>'},
    {"&nbsp;", ' '},
};

namespace {

// Length of a decimal reference "&#ddd;" at `at` and its character; 0 when there is none.
size_t DecimalReference(std::string_view text, size_t at, char& character)
{
    size_t i = at + 2;
    unsigned long code = 0;
    // Digits past 255 are still consumed but no longer added, so a long run cannot overflow. For
    // example, "&#1000;" stops growing at 1000 and gives '?'.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (code <= 255)
            code = code * 10 + unsigned(text[i] - '0'); // stops growing once it is out of range
        ++i;
    }
    // There is no reference when no digit follows "&#", when the digits run to the end of the
    // text, or when something other than ";" follows them. The last case covers the hexadecimal
    // "&#x41;", because 'x' is not a digit.
    if (i == at + 2 || i >= text.size() || text[i] != ';')
        return 0;
    character = code <= 255 ? char(code) : '?';
    // The length counts "&#", the digits and ";". For "&#233;" at position 0, i ends at 5 and 6 is
    // returned.
    return i + 1 - at;
}

} // namespace

std::string DecodeHTMLEntities(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        size_t taken = 0;
        char character = 0;
        if (text.substr(i, 2) == "&#") {
            taken = DecimalReference(text, i, character);
        } else {
            for (const HtmlEntity& e : kHtmlEntities) {
                const std::string_view name(e.name);
                if (text.substr(i, name.size()) == name) {
                    taken = name.size();
                    character = e.character;
                    break;
                }
            }
        }
        if (taken) {
            out += character;
            i += taken;
        } else {
            // With no reference here, only the "&" is copied and scanning resumes at the next
            // byte. Decoded output is never rescanned, so "&amp;lt;" stays "&lt;".
            out += text[i++];
        }
    }
    return out;
}

} // namespace scryer
