// The library's built-in English texts, the report-header rows that ShownFields switches and the
// substitution variables offered to whoever customises the texts.
#pragma once

#include <cstddef>

namespace scryer {

constexpr int kTextCount = 158;       // customisable texts, index 0..157
constexpr int kReportFieldCount = 48; // bits of ShownFields
constexpr int kReportVariableCount = 26;

constexpr int kFrozenTextIndex = 156; // "The application seems to be frozen."

// Index 153 is reserved and empty.
extern const char* const DefaultTexts[kTextCount];
// "Group|Field", row n shown when bit n of ShownFields is set.
extern const char* const ReportFieldPaths[kReportFieldCount];
// "Name | Description".
extern const char* const ReportVariables[kReportVariableCount];

} // namespace scryer
