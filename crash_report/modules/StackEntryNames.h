// The names a located frame keeps, whichever lookup found them: texts are cut to 255 characters,
// and a procedure name's leading "@" becomes "_".
#pragma once

#include "crash_report/modules/ScryerStackList.h"

#include <string>
#include <vector>

namespace scryer {

std::string CutEntryText(std::string text);
void SetEntryProcedure(StackEntry& entry, std::string procedure);
// The parts between points, at most `maxParts` of them: the last holds the rest of the text.
std::vector<std::string> SplitAtPoints(const std::string& text, size_t maxParts);
// A frame in one of `ownUnits` (sorted by LessText, compared without case) is cut back to its module
// alone (kind 1): the library's own frames are not the program's. True when it was cut.
bool CutBackOwnUnit(StackEntry& entry, const std::vector<std::string>& ownUnits);

} // namespace scryer
