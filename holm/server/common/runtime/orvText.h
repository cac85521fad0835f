#pragma once

#include <string>
#include <string_view>

namespace orv {

// ---------------------------------------------------------------------------------------------
// Texts. ASCII functions work byte-wise; the Ansi* ones also fold the Windows-1252 letters
// (à..þ <-> À..Þ, š ž œ ÿ <-> Š Ž Œ Ÿ), as the Windows ANSI functions do; ß and µ stay.
// ---------------------------------------------------------------------------------------------
// One byte, ASCII letters only.
inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
std::string AnsiUpperCase(std::string_view s);
std::string AnsiLowerCase(std::string_view s);
char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
// <0, 0, >0; byte order (CompareStr) or ASCII case-insensitive (CompareText).
int CompareStr(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
// Windows-1252 case-insensitive (both sides upper-cased as AnsiUpperCase does), then byte order.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
// Remove control characters and blanks (bytes <= ' ') from the ends.
std::string Trim(std::string_view s);
// The same as a view into s (allocates nothing).
std::string_view TrimmedView(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
// Windows-1252 <-> UTF-16; characters without a Windows-1252 byte become '?'.
std::u16string AnsiToWide(std::string_view s);
std::string WideToAnsi(std::u16string_view s);

} // namespace orv
