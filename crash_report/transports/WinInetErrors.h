// Texts of the WinInet error codes, used when the server gave no response text of its own.
#pragma once

#include <string>

namespace scryer {

constexpr int kWinInetErrorTextCount = 46;
// The built-in text for a code; "" for a code outside the table.
std::string WinInetErrorTableText(unsigned code);

} // namespace scryer
