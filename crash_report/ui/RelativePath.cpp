/*
 * Splits both paths into non-empty steps on either slash and skips the leading steps they share
 * without regard to case. It then climbs with "..\" once for each remaining folder step and
 * descends through the file's remaining steps.
 */
#include "crash_report/ui/RelativePath.h"

#include "crash_report/base/TextHelpers.h"

#include <vector>

namespace scryer {
namespace {

std::vector<std::string> Steps(std::string_view path)
{
    std::vector<std::string> steps;
    for (std::string& step : SplitToList(path, "\\/"))
        if (!step.empty())
            steps.push_back(std::move(step));
    return steps;
}

} // namespace

std::string RelativePathFrom(std::string_view folder, std::string_view file)
{
    const std::vector<std::string> from = Steps(folder), to = Steps(file);
    if (from.empty() || to.empty() || !SameText(from[0], to[0]))
        return std::string(file);
    size_t common = 0;
    // Folder C:\a\b and file C:\a\c\x.txt share two steps, which gives "..\c\x.txt".
    while (common < from.size() && common < to.size() && SameText(from[common], to[common]))
        ++common;
    std::string out;
    for (size_t i = common; i < from.size(); ++i)
        out += "..\\";
    for (size_t i = common; i < to.size(); ++i)
        out += to[i] + (i + 1 < to.size() ? "\\" : "");
    return out;
}

} // namespace scryer
