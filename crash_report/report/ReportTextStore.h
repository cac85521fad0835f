// The texts of the report being processed, kept for the whole process: the dialogs show and patch
// them, the log step may replace the text to send by the whole log, delivery sends it.
#pragma once

#include <string>

namespace scryer {

struct ReportTextStore {
    std::string header;     // banner and header rows: where added groups go in
    std::string reportText; // the report as built (and patched by the dialogs)
    std::string textToSend; // starts as the report text
};

ReportTextStore& CurrentReportTexts();
// The report text and the text to send both become `text`.
void KeepReportText(const std::string& header, const std::string& text);
void ClearReportTexts();

} // namespace scryer
