/*
 * Keeps one process-wide store of the current report's texts. KeepReportText sets all three
 * fields, and ClearReportTexts resets them to empty strings.
 */
#include "crash_report/report/ReportTextStore.h"

namespace scryer {

ReportTextStore& CurrentReportTexts()
{
    static ReportTextStore store;
    return store;
}

void KeepReportText(const std::string& header, const std::string& text)
{
    ReportTextStore& store = CurrentReportTexts();
    store.header = header;
    store.reportText = text;
    store.textToSend = text;
}

void ClearReportTexts() { CurrentReportTexts() = ReportTextStore(); }

} // namespace scryer
