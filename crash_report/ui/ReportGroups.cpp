#include "crash_report/ui/ReportGroups.h"

#include "crash_report/base/TextHelpers.h"
#include "crash_report/report/ReportTextStore.h"
#include "crash_report/report/TLogItem.h"

#include <algorithm>

namespace scryer {

namespace {

// Into the report and the text to send, two characters (the CR LF ending the header's last line)
// after the header; the header then takes the group in.
void InsertAfterHeader(const std::string& group)
{
    ReportTextStore& texts = CurrentReportTexts();
    const size_t at = std::min(texts.header.size() + 2, texts.reportText.size());
    texts.reportText.insert(at, group);
    texts.textToSend.insert(std::min(at, texts.textToSend.size()), group);
    texts.header = texts.reportText.substr(0, at + group.size() - 2);
}

} // namespace

void AddReportTextGroup(int group, const std::string& title, const std::string& text)
{
    if (text.empty())
        return;
    TLogItem item(group);
    item.AddGroup(title);
    item.AddRow("", text, true);
    InsertAfterHeader(item.GetText() + "\r\n");
}

void AddReportListGroup(int group, const std::string& title,
                        const std::vector<std::pair<std::string, std::string>>& entries)
{
    if (entries.empty())
        return;
    TLogItem item(group);
    item.AddGroup(title);
    for (const auto& [name, value] : entries)
        item.AddRow(Trim(name), Trim(value), true);
    InsertAfterHeader(item.GetText() + "\r\n");
}

} // namespace scryer
