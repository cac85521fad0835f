// Line breaks of report texts: every report and log is written with CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scryer {

// The text with every lone CR (not followed by LF) and every lone LF (not preceded by CR) made CR
// LF. A leading LF stays as it is unless `leadingLfToo`: a log file read back keeps it, a value
// written into a report's header must not carry a bare LF.
std::string NormalizeLineBreaks(std::string_view text, bool leadingLfToo = false);

// The lines between CR LF pairs; a final CR LF does not start another line ("" gives none).
std::vector<std::string> SplitCrLfLines(std::string_view text);
// The same lines as views into text.
std::vector<std::string_view> SplitCrLfViews(std::string_view text);

} // namespace scryer
