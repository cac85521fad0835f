/*
 * Byte-wise case mapping, comparison, trimming and Windows-1252/UTF-16 conversion. MapBytes and
 * CompareFolded take a one-byte fold function, so the ASCII and Ansi variants share one loop and
 * differ only in the fold they pass. TrimView computes the bounds once: Trim, TrimLeft and
 * TrimRight copy them, while TrimmedView returns a view that is valid only while the caller's
 * string lives. The kCp1252High table serves both directions of the conversion.
 */
#include "holm/server/common/runtime/orvText.h"

#include "holm/server/common/runtime/orvSysErrors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace orv {

namespace {

// Reads the byte as 0..255 even where char is signed, so bytes from 0x80 up compare above ASCII
// instead of as negatives.
unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

template <class F> std::string MapBytes(std::string_view s, F f)
{
    std::string r(s);
    for (char& c : r)
        c = f(c);
    return r;
}

// Windows-1252 bytes 0x80..0x9F as UTF-16; the five unassigned ones map to themselves, as the
// Windows conversion does.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string_view TrimView(std::string_view s, bool left, bool right)
{
    size_t b = 0, e = s.size();
    // Every byte up to and including the space counts as blank, control characters too, but high
    // bytes such as 0xA0 do not; "\t ab\n" gives "ab", and an all-blank input ends with b == e and
    // yields an empty view.
    while (left && b < e && Byte(s[b]) <= ' ')
        ++b;
    while (right && e > b && Byte(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace

char AnsiUpperChar(char c)
{
    unsigned char b = Byte(c);
    // The letter range skips 0xF7 and stops before 0xFF, whose upper form is 0x9F and is handled
    // below with the other pairs outside that block.
    if ((b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFE && b != 0xF7))
        return static_cast<char>(b - 0x20);
    switch (b) {
    case 0x9A: return static_cast<char>(0x8A); // š
    case 0x9C: return static_cast<char>(0x8C); // œ
    case 0x9E: return static_cast<char>(0x8E); // ž
    case 0xFF: return static_cast<char>(0x9F); // ÿ
    default: return c;
    }
}

char AnsiLowerChar(char c)
{
    unsigned char b = Byte(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
        return static_cast<char>(b + 0x20);
    switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
    }
}

std::string UpperCase(std::string_view s) { return MapBytes(s, AsciiUpper); }
std::string LowerCase(std::string_view s) { return MapBytes(s, AsciiLower); }
std::string AnsiUpperCase(std::string_view s) { return MapBytes(s, AnsiUpperChar); }
std::string AnsiLowerCase(std::string_view s) { return MapBytes(s, AnsiLowerChar); }

namespace {
template <class Fold> int CompareFolded(std::string_view a, std::string_view b, Fold fold)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Folded bytes are compared unsigned and the raw difference is returned, so callers may
        // get any negative or positive value, not just -1 or 1.
        int d = int(Byte(fold(a[i]))) - int(Byte(fold(b[i])));
        if (d != 0)
            return d;
    }
    // On an equal prefix the shorter text sorts first, so "ab" < "abc".
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}
} // namespace

int CompareStr(std::string_view a, std::string_view b)
{
    return CompareFolded(a, b, [](char c) { return c; });
}
int CompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, AsciiUpper); }
bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }
int AnsiCompareText(std::string_view a, std::string_view b) { return CompareFolded(a, b, AnsiUpperChar); }
bool AnsiSameText(std::string_view a, std::string_view b) { return a.size() == b.size() && AnsiCompareText(a, b) == 0; }

std::string Trim(std::string_view s) { return std::string(TrimView(s, true, true)); }
std::string_view TrimmedView(std::string_view s) { return TrimView(s, true, true); }
std::string TrimLeft(std::string_view s) { return std::string(TrimView(s, true, false)); }
std::string TrimRight(std::string_view s) { return std::string(TrimView(s, false, true)); }

std::u16string AnsiToWide(std::string_view s)
{
    std::u16string r;
    r.reserve(s.size());
    for (char c : s) {
        unsigned char b = Byte(c);
        // Only 0x80..0x9F need the table; every other byte equals its UTF-16 code point, so 0x41
        // stays 0x0041 while 0x80 becomes kCp1252High[0], 0x20AC.
        r.push_back(b >= 0x80 && b < 0xA0 ? kCp1252High[b - 0x80] : char16_t(b));
    }
    return r;
}

std::string WideToAnsi(std::u16string_view s)
{
    std::string r;
    r.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t w = s[i];
        if (w < 0x80 || (w >= 0xA0 && w <= 0xFF)) {
            r.push_back(static_cast<char>(w));
            continue;
        }
        // Units in 0x80..0x9F or above 0xFF are found by a linear search, and the self-mapped
        // entries let the five unassigned bytes round-trip; 0x2122 is entry 25, so it becomes byte
        // 0x99.
        auto hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), w);
        if (hit != std::end(kCp1252High)) {
            r.push_back(static_cast<char>(0x80 + (hit - std::begin(kCp1252High))));
            continue;
        }
        // A lone surrogate, or a high half without a following low half, still gives its own '?'.
        if (w >= 0xD800 && w < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
            ++i; // one '?' per character, not per half of a surrogate pair
        r.push_back('?');
    }
    return r;
}

} // namespace orv
