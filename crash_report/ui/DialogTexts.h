// The library's text `id` from a dialog's own list, DefaultTexts for what the list lacks.
#pragma once

#include "crash_report/options/DefaultTexts.h"

#include <string>
#include <vector>

namespace scryer {

std::string DialogText(const std::vector<std::string>& texts, TextId id);

} // namespace scryer
