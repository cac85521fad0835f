// The library's text `index` from a dialog's own list, DefaultTexts for what the list lacks.
#pragma once

#include <string>
#include <vector>

namespace scryer {

std::string DialogText(const std::vector<std::string>& texts, int index);

} // namespace scryer
