// Putting report text on the clipboard.
#pragma once

#include <string>

namespace scryer {

// Puts a non-empty text on the clipboard as CF_TEXT. An empty text leaves the clipboard as it is.
// False when the clipboard stays busy (another program holds it) or the text cannot be set.
bool CopyTextToClipboard(const std::string& text);

} // namespace scryer
