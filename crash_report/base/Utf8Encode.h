// UTF-8 for the parts of a report that leave as UTF-8 (XML copy, web forms).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace scryer {

// UTF-16 units to UTF-8. Without a destination: the bytes needed, terminator included. With one:
// writes the characters that fit whole before the terminator, terminates and returns the bytes
// written + 1; capacity 0 writes nothing and gives 0. Surrogate pairs become one 4-byte
// character; a lone surrogate becomes U+FFFD so the output stays valid UTF-8.
size_t Utf8Encode(char* destination, size_t capacity, const uint16_t* source, size_t count);

// The Unicode code point of a Windows-1252 byte (the five undefined bytes map to themselves).
uint16_t AnsiCharToUnicode(uint8_t b);

// A Windows-1252 text as UTF-8.
std::string AnsiToUtf8(std::string_view text);

} // namespace scryer
