// The value of a report header row as it is stored and as it is read back. A one-line value is
// stored as it stands; a multi-line value has every ": " as ":_" (so no continuation line looks like
// a row), every blank line as "." and its continuation lines indented. The log reader and the XML
// form decode values through the same routine, so both give the same text back.
#pragma once

#include <string>
#include <string_view>

namespace scryer {

// The stored form of `value` with `indent` blanks before every continuation line (lines break at
// CR LF after normalising, a leading LF included; a final CR LF does not start another line).
std::string LayOutRowValue(std::string_view value, size_t indent);

// The value back from its stored form (the text after the row's ": " up to the end of its last
// line): lines trimmed, ":_" back to ": " (a value ending in a line break is stored on one line
// with ":_" too), and for a multi-line value the "." placeholder lines emptied, or made one blank
// with `blankPlaceholders` (the log's field reader); a "." within a line stays. The whole trimmed.
std::string DecodeRowValue(std::string_view stored, bool blankPlaceholders = false);

} // namespace scryer
