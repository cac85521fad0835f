// "1 day, 2 hours, 5 seconds": a duration as the report shows it.
#pragma once

#include <string>

namespace scryer {

// `days` is a day count with fractions (date-time arithmetic); rounded to whole seconds first,
// so 1/24 day reads "1 hour, 0 second". Negative durations read as 0.
std::string ElapsedTimeText(double days);

} // namespace scryer
