// Line breaks of report texts: everything the library writes uses CR LF, and texts that come in
// with lone CR or LF (messages, edited logs) are brought to that form before they are laid out.
#pragma once

#include <string>
#include <string_view>

namespace scryer {

// Unchanged when the text has no lone CR (one not followed by LF) and no lone LF (one not
// preceded by CR, the first character excepted); otherwise every lone CR and LF becomes CR LF.
// A leading LF stays as it is.
std::string NormalizeLineBreaks(std::string_view text);

// The text without the CR and LF characters at its end.
std::string_view TrimRightCRLF(std::string_view text);

} // namespace scryer
