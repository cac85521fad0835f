// Small text routines the library shares. Texts are single-byte (Windows-1252); case folding is
// ASCII only, as names and keywords are: the core's Trim, TrimmedView, LowerCase and SameText.
#pragma once

#include "holm/server/common/runtime/orvText.h"

#include <string>
#include <string_view>
#include <vector>

namespace scryer {

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement);
// 1-based position of `find` in `text` at or after `start` (1-based), 0 when absent.
size_t PosFrom(std::string_view find, std::string_view text, size_t start);
// Pieces between any of the separator characters, trimmed; empty pieces are dropped.
std::vector<std::string> SplitToList(std::string_view text, std::string_view separators);
// `count` characters from the 1-based `index`, clamped to the text (never out of range).
std::string_view CopyView(std::string_view text, size_t index, size_t count);
inline const std::string& IfThenText(bool flag, const std::string& a, const std::string& b) { return flag ? a : b; }
// Every run of characters below 32 becomes one blank.
std::string SingleLine(std::string_view text);
// True when the text holds CR, LF or NUL: put into a protocol line (a mail command or header, a
// request line, an FTP command) it would end the line early or cut it.
bool HasLineBreakOrNul(std::string_view text);
// CR, LF and NUL shown as "<CR>", "<LF>" and "<NUL>", for failure texts about such values.
std::string ShowLineBreaks(std::string_view text);
// Double quotes and control characters become "_", so the text fits a quoted header parameter.
std::string HeaderSafeText(std::string_view text);
// Blanks appended up to `width`.
std::string PadRight(std::string_view text, size_t width);

using orv::LowerCase;
using orv::SameText;
using orv::Trim;
using orv::TrimmedView;
// Orders texts without regard to case (ASCII), for sorted lists compared the same way.
inline bool LessText(std::string_view a, std::string_view b) { return orv::CompareText(a, b) < 0; }

} // namespace scryer
