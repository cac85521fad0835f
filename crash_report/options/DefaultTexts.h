// The library's built-in English texts and the substitution variables offered to whoever
// customises the texts.
#pragma once

#include <cstddef>

namespace scryer {

constexpr int kTextCount = 158; // customisable texts, index 0..157
constexpr int kReportVariableCount = 26;

constexpr int kFrozenTextIndex = 156; // "The application seems to be frozen."

// Index 153 is reserved and empty.
extern const char* const DefaultTexts[kTextCount];
// "Name | Description".
extern const char* const ReportVariables[kReportVariableCount];

} // namespace scryer
