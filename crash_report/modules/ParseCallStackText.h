// A call stack handed over as text, one frame per line of seven "|"-separated fields: address
// (decimal, or hexadecimal after "$"), module file name, unit, class, procedure, line, offset.
#pragma once

#include "crash_report/modules/ScryerStackList.h"

#include <cstdint>
#include <string_view>

namespace scryer {

// Longest text field kept; longer ones are cut.
constexpr size_t kMaxStackTextField = 255;

// Appends one entry per well-formed line; lines with another number of fields are skipped. Each
// entry owns a module record of its own. Returns the address of the first line when that line
// made an entry, else 0.
uint32_t ParseCallStackText(std::string_view text, TScryerStackList& list);

// A decimal or "$"-hexadecimal number clamped to [low, high]; 0 when the text is not a number.
int64_t ParseStackNumber(std::string_view text, int64_t low, int64_t high);

} // namespace scryer
