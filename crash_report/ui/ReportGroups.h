// Groups added to a finished report by the dialogs (the user's request) and by central processing
// (custom data): built like the header's groups and put in right after the header.
#pragma once
#include <string>
#include <utility>
#include <vector>

namespace scryer {

// The group is numbered group + 1 (kReportHeaderGroups: the first after the header's). Nothing
// for an empty text (an empty list).
void AddReportTextGroup(int group, const std::string& title, const std::string& text);
// One row per entry: label = trimmed name, value = trimmed value.
void AddReportListGroup(int group, const std::string& title,
                        const std::vector<std::pair<std::string, std::string>>& entries);

} // namespace scryer
