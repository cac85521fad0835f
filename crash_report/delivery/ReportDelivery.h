// Delivering a processed report: by mail and/or over the web, with the delivery events around
// each transport, retries on request, the result message, the clipboard copy and the folder of
// archives that could not be sent. Every file the delivery writes lives in a temporary subfolder
// of its own that is removed when the delivery ends.
#pragma once

#include "crash_report/report/ReportFileNames.h"
#include "crash_report/transports/ReportTransport.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace scryer {

class TScryerModuleOptions;

// Delivery event codes (the action event; the error event uses the after-codes).
constexpr int32_t kActionBeforeMail = 4, kActionAfterMail = 5, kActionBeforeWeb = 6, kActionAfterWeb = 7;

// Result boxes.
constexpr uint32_t kBoxSentOk = 0x242040, kBoxSendFailed = 0x242010;

// What one delivery works on. Everything is a value: a background delivery keeps its own copy
// after the exception that made the report is gone.
struct DeliveryInput {
    std::string reportText; // this report (the clipboard gets it)
    std::string textToSend; // the report, or the whole log with SendOption::WholeLog
    // Names of the report's files: log path, the report's temporary folder (where the screenshot
    // is), computer name, exception time, screenshot and HTML page held. The option-dependent
    // members are filled from the options by the delivery.
    ReportFilesContext files;
    std::string programFile;   // the program's file, for the folder of unsent archives
    std::string logPassword;   // deciphers names in the XML copy
    std::string htmlPage;      // the last HTML page held
    bool cgiProgram = false;   // a CGI program's page is its output: it is not deleted
    bool pumpMessages = false; // processed inline in the raising thread: keep its messages moving
    ExceptionFacts exception;  // for the bug trackers
};

// The delivery's collaborators besides its transports (which ReportTransports() holds). Each
// member starts at the real one; tests replace them.
struct DeliverySeams {
    std::function<void(int32_t action, bool& execute)> action;
    std::function<void(int32_t action, bool& retry)> error;
    std::function<void(std::vector<std::string>& files)> attachedFiles;
    std::function<void(std::vector<std::string>& fields)> webFields;
    std::function<bool(const std::string& text)> clipboard;
    // The sending progress dialog: opened with SendOption::ShowProgress (centred or not), its window,
    // and its end (by default the close message to its window).
    std::function<void(bool centred)> beginProgress;
    std::function<void*()> progressWindow;
    std::function<void()> endProgress;
};
DeliverySeams& DeliveryCollaborators();
// A seam for tests: puts every collaborator they replaced back to the real one.
void ResetDeliveryCollaborators();

// The whole delivery, synchronous. True when every configured transport delivered (or none is
// configured). Transport failures never raise; whatever else goes wrong still removes the
// delivery's files before it raises.
bool SendReport(const TScryerModuleOptions& options, const DeliveryInput& input);

// The state of the last delivery.
struct DeliveryState {
    std::vector<std::string> files;     // after PrepareAttachments: the archive alone
    std::vector<std::string> webFields; // name=value
    bool deliveryOk = true;
    bool retry = false;
    bool trackerAnswered = false;
    std::string keptArchive;    // where the unsent archive went, "" when none was kept
    std::string deliveryFolder; // the delivery's temporary subfolder while it runs
};
const DeliveryState& LastDelivery();

// The files a delivery's archive holds: the report's files for mail or web (the screenshot from
// the report's own folder), as the attached-files event leaves them, missing ones dropped.
std::vector<std::string> ArchiveAttachments(const ReportFilesContext& deliveryFiles,
                                            const ReportFilesContext& reportFiles, bool forMail);
// ArchiveAttachments zipped into the archive; the files list becomes the archive path. Works on
// LastDelivery().
void PrepareAttachments(const TScryerModuleOptions& options, const ReportFilesContext& deliveryFiles,
                        const ReportFilesContext& reportFiles, bool forMail);
// The archive's entries: each file's path and the name it is stored under (its file name).
std::vector<std::pair<std::string, std::string>> ArchiveEntries(const std::vector<std::string>& files);
// One entry per file (ArchiveEntries); an empty list writes no archive.
void ZipFiles(const std::string& archive, const std::string& password, const std::vector<std::string>& files);

// Where an unsent archive is kept: the program's log folder and the archive's decorated name,
// made unique with "_0002", "_0003", ... when that file exists.
std::string UnsentReportsFolder(const TScryerModuleOptions& options, const std::string& programFile,
                                const std::string& archive, const ReportFilesContext& files);
// Keeps the 10 last, in case-insensitive name order, of the folder's "<stem>*.zip" files (the
// archives of this library); other files are never touched.
void PruneUnsentReports(const std::string& folder, const std::string& stem = "BugReport");

// Progress operations on the sending dialog (nothing when it is not up).
void SetSendStatus(const std::string& text);
// "<message text> <step>/<steps>: <text>".
void SetSendStatusStep(const std::string& messageText, int step, int steps, const std::string& text);
void SetSendProgress(int percent);
// Ends the dialog; every transport ends it once its transfer is over.
void CloseSendProgress();

} // namespace scryer
