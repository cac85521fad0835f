// Texts of the WinInet error codes, used when the server gave no response text of its own.
#pragma once

#include <string>

namespace scryer {

constexpr int kWinInetErrorTextCount = 46;
// What a web transfer says when WinInet cannot be loaded (its code is -1).
constexpr const char* kNoWinInetText = " - Cannot find the \"wininet.dll\" library.";
// The built-in text for a code; "" for a code outside the table.
std::string WinInetErrorTableText(unsigned code);

} // namespace scryer
