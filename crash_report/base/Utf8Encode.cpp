/*
 * Converts UTF-16 units to UTF-8, and Windows-1252 text to UTF-8 by way of UTF-16. EncodeOne turns
 * one character, either a single unit or a surrogate pair, into one to four bytes. Utf8Encode runs
 * it either to count the bytes needed or to fill a buffer. AnsiToUtf8 maps each byte with
 * AnsiCharToUnicode and then calls Utf8Encode twice: once to size the string, and once to fill it.
 */
#include "crash_report/base/Utf8Encode.h"

#include <vector>

namespace scryer {

namespace {

// Windows-1252 0x80..0x9F; the five undefined bytes map to themselves as the system does.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsHigh(uint16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(uint16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The next character's UTF-8 bytes; `used` tells how many units it took.
size_t EncodeOne(const uint16_t* source, size_t left, size_t& used, char out[4])
{
    uint32_t code = source[0];
    used = 1;
    // The left > 1 test keeps a high surrogate at the very end from reading past source. A valid
    // pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    if (IsHigh(source[0]) && left > 1 && IsLow(source[1])) {
        code = 0x10000 + ((code - 0xD800) << 10) + (source[1] - 0xDC00);
        used = 2;
    } else if (IsHigh(source[0]) || IsLow(source[0])) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out[0] = static_cast<char>(code);
        return 1;
    }
    if (code < 0x800) {
        out[0] = static_cast<char>(0xC0 | (code >> 6));
        out[1] = static_cast<char>(0x80 | (code & 0x3F));
        return 2;
    }
    // Code points below 0x10000 take three bytes: U+20AC gives E2 82 AC.
    if (code < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (code >> 12));
        out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (code & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (code >> 18));
    out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (code & 0x3F));
    return 4;
}

} // namespace

size_t Utf8Encode(char* destination, size_t capacity, const uint16_t* source, size_t count)
{
    size_t written = 0;
    char bytes[4];
    size_t used = 0;
    if (!destination) {
        // The counting pass: used moves i past a whole pair, so each character is counted once,
        // and the + 1 is the terminator.
        for (size_t i = 0; i < count; i += used)
            written += EncodeOne(source + i, count - i, used, bytes);
        return written + 1;
    }
    if (capacity == 0)
        return 0;
    for (size_t i = 0; i < count; i += used) {
        size_t n = EncodeOne(source + i, count - i, used, bytes);
        // Stops at the first character that would leave no byte for the terminator, so a
        // multi-byte character is never split. With capacity 3 and "a" then "é", "a" needs 0+1+1 =
        // 2 bytes and fits, while "é" needs 1+2+1 = 4 and does not.
        if (written + n + 1 > capacity)
            break;
        for (size_t k = 0; k < n; ++k)
            destination[written++] = bytes[k];
    }
    // written is always below capacity here, because each accepted character left one byte free.
    destination[written] = 0;
    return written + 1;
}

uint16_t AnsiCharToUnicode(uint8_t b) { return b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : b; }

std::string AnsiToUtf8(std::string_view text)
{
    std::vector<uint16_t> units;
    units.reserve(text.size());
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        units.push_back(AnsiCharToUnicode(b));
    }
    // needed counts the terminator, so out has room for it. For empty text, needed is 1, the
    // second call writes only the terminator and returns 1, and resize leaves an empty string.
    size_t needed = Utf8Encode(nullptr, 0, units.data(), units.size());
    std::string out(needed, '\0');
    size_t written = Utf8Encode(out.data(), out.size(), units.data(), units.size());
    out.resize(written - 1);
    return out;
}

} // namespace scryer
