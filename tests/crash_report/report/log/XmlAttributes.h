// Reading attributes back out of the XML form, as a consumer would: the value of an attribute of
// the first element holding a given text, with its character references turned back into
// Windows-1252 bytes.
#pragma once

#include <string>

namespace fixture {

// The raw (escaped) value of `attribute` in the first tag at or after `anchor`; "" when missing.
std::string RawAttribute(const std::string& xml, const std::string& anchor, const std::string& attribute);
// Character references back to Windows-1252 bytes ("?" for a code point outside it).
std::string Unescape(const std::string& raw);

} // namespace fixture
