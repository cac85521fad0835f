// The files that go with a report before it is sent: their names in the report's temporary folder,
// the decoration of sent names, the last HTML page, the XML copy of the log and the list of files
// a delivery attaches.
#pragma once

#include "crash_report/options/OptionBits.h"
#include "holm/server/common/runtime/orvDates.h"

#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

// What the names depend on: the options and the state of the exception being processed.
struct ReportFilesContext {
    SendOptionSet sendOptions;
    std::string extraAttachments; // ";"-separated
    bool appendLastLogs = false;
    std::string logPath;    // environment variables expanded
    std::string tempFolder; // with its trailing delimiter
    std::string computerName;
    orv::DateTime exceptionTime = 0;
    bool screenshotToSend = false;
    bool htmlPageHeld = false;
};

// "Screenshot.png" with SendOption::Screenshot, else "".
std::string ScreenshotFileName(const ReportFilesContext& context);
// The screenshot when it is to be sent, else "".
std::string ScreenshotAttachment(const ReportFilesContext& context);
// The log's file name in the temporary folder ("" without a log path).
std::string LogCopyFileName(const ReportFilesContext& context);
std::string ZipFileName(const ReportFilesContext& context);
// "LastHTMLPage.html" with SendOption::LastHtmlPage, else "".
std::string LastHTMLPageFileName(const ReportFilesContext& context);
std::string LastHTMLPageAttachment(const ReportFilesContext& context);
// The log copy's name with ".xml" with SendOption::XmlCopy, else "".
std::string XMLCopyFileName(const ReportFilesContext& context);

// The file name of `path`; with ComputerInFileNames "__" and the computer name, then with
// DateInFileNames "__" and the exception time as "yyyymmddhhnnss", before its extension.
std::string DecorateFileName(const std::string& path, const ReportFilesContext& context);

// Writes the page to the last-HTML-page file when it is named; failures are ignored.
void SaveLastHTMLPage(const ReportFilesContext& context, const std::string& text);

// With SendOption::XmlCopy: the XML form of the log copy (read only; an empty log holding
// `textToSend` when there is no log copy name), names deciphered with `password`, written to the
// XML copy. Raises when it cannot be written.
void SaveXMLLogCopy(const ReportFilesContext& context, const std::string& password, const std::string& textToSend);

// The files a delivery attaches, in order: the extra attachments, the log copy (always for web
// delivery, for mail only without AppendLastLogs), the screenshot to send, the last HTML page
// held, the XML copy. Files that do not exist are left to the archive step.
std::vector<std::string> CollectAttachments(const ReportFilesContext& context, bool forMail);

// The report's private temporary folder: "ScryerLog_<pid>_<module>" in the system's temporary
// folder, created for the current user only, so reports of two processes never share their files
// and no other user can plant them. The system's folder itself when it cannot be created.
std::string ReportTempFolder(uint32_t processId, uintptr_t module);

// The screenshot of the report `module` makes in process `processId` ("" without
// SendOption::Screenshot): the processing saves it here and the delivery attaches it from here.
std::string ReportScreenshotFile(SendOptionSet sendOptions, uint32_t processId, uintptr_t module);

} // namespace scryer
