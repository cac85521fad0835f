#include "crash_report/FileHelpers.h"

namespace scryer {

std::string IncludeTrailingBackslash(const std::string& folder) {
    if (!folder.empty() && folder.back() == '\\')
        return folder;
    return folder + '\\';
}

std::string CutNativePrefix(const std::string& name) {
    if (name.find('?') == std::string::npos)
        return name;
    const size_t colon = name.find(':');
    if (colon == std::string::npos || colon == 0)
        return name;
    return name.substr(colon - 1);
}

std::string FileNameSafeText(const std::string& text) {
    std::string safe = text;
    for (char& c : safe)
        if (std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
            c = '_';
    return safe;
}

} // namespace scryer
