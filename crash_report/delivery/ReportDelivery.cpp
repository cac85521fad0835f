#include "crash_report/delivery/ReportDelivery.h"

#include "crash_report/base/Clipboard.h"
#include "crash_report/base/EnvironmentText.h"
#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/MailDate.h"
#include "crash_report/base/SBase64.h"
#include "crash_report/base/SystemNames.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/delivery/DeliveryPlatform.h"
#include "crash_report/events/ScryerEvents.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/transports/MailClient.h"
#include "crash_report/transports/SZip.h"
#include "crash_report/transports/TransportServices.h"
#include "crash_report/transports/WebUrl.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

namespace scryer {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kSendShowProgress = 0x01, kSendResultBox = 0x02, kSendBackground = 0x80;
constexpr uint16_t kHandleClipboard = 0x10, kHandleKeepUnsent = 0x20;
constexpr int kStatusControl = 100, kBarControl = 101;
constexpr int kTextCaption = 0, kTextStepPrefix = 111, kTextSentOk = 144, kTextSendFailed = 145,
              kTextTrackerClosed = 146;
constexpr int kWebConnecting = 114, kWebConnected = 115, kWebSending = 116;
constexpr size_t kUnsentKept = 10;
const char* const kLogCopyEnd = "\r\n\r\n\r\n";

DeliveryState gState;
bool gPumping = false;
bool gQuitSeen = false;
int gQuitCode = 0;
std::atomic<unsigned> gDeliveryNumber{0};

void Pump()
{
    if (gPumping)
        PumpThreadMessages(gQuitSeen, gQuitCode);
}

void* ProgressWindow()
{
    auto& window = DeliveryCollaborators().progressWindow;
    return window ? window() : nullptr;
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(fs::path(path), error);
}

void RemoveFile(const std::string& path)
{
    std::error_code error;
    if (!path.empty())
        fs::remove(fs::path(path), error);
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    if (path.empty())
        return;
    std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool MoveFileTo(const std::string& from, const std::string& to)
{
    std::error_code error;
    fs::rename(fs::path(from), fs::path(to), error);
    if (!error)
        return true;
    // Another volume: copy, then remove the source.
    if (!fs::copy_file(fs::path(from), fs::path(to), fs::copy_options::none, error) || error)
        return false;
    RemoveFile(from);
    return true;
}

// A subfolder of the report's temporary folder that no other delivery of any process shares.
std::string MakeDeliveryFolder(const std::string& tempFolder)
{
    // The report's folder says which delimiter its paths use.
    const char delimiter = !tempFolder.empty() && tempFolder.back() == '/' ? '/' : '\\';
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder =
            tempFolder + "Send_" + std::to_string(++gDeliveryNumber) + "_" + std::to_string(attempt) + delimiter;
        std::error_code error;
        if (fs::create_directory(fs::path(folder.substr(0, folder.size() - 1)), error) && !error)
            return folder;
    }
    return tempFolder;
}

// The folder part with its delimiter, for paths with either delimiter.
std::string FolderOf(const std::string& path)
{
    const size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string NativeFolder(const std::string& folder)
{
    std::string path = folder;
    if (!path.empty() && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

// The option-dependent members of the file names.
ReportFilesContext WithOptions(const TScryerModuleOptions& options, ReportFilesContext files)
{
    files.sendOptions = options.SendOptions();
    files.extraAttachments = ExpandEnvironmentText(options.ExtraAttachments());
    files.appendLastLogs = options.AppendLastLogs() != 0;
    return files;
}

std::string WithLogCopyEnd(std::string text)
{
    if (text.size() < 6 || text.compare(text.size() - 6, 6, kLogCopyEnd) != 0)
        text += kLogCopyEnd;
    return text;
}

// Before-event, attempts while the error event asks for a retry, after-event; the result is the
// last attempt's, taken before the after-event.
bool RunTransport(int32_t before, int32_t after, const std::function<bool()>& attempt)
{
    DeliverySeams& seams = DeliveryCollaborators();
    gState.deliveryOk = true;
    seams.action(before, gState.deliveryOk);
    if (!gState.deliveryOk)
        return false;
    do {
        gState.deliveryOk = false;
        gState.deliveryOk = attempt();
        gState.retry = false;
        if (!gState.deliveryOk)
            seams.error(after, gState.retry);
    } while (gState.retry);
    const bool result = gState.deliveryOk;
    seams.action(after, gState.deliveryOk);
    return result;
}

// An exception from a transport is that attempt's failure.
bool Attempt(TScryerLogErrorCode code, const char* name, const std::function<bool()>& transfer)
{
    try {
        return transfer();
    } catch (...) {
        ReportFailure(code, name);
        return false;
    }
}

void BeginProgress(const TScryerModuleOptions& options)
{
    auto& begin = DeliveryCollaborators().beginProgress;
    if (begin && options.SendOptions() & kSendShowProgress)
        begin(!(options.SendOptions() & kSendBackground));
}

bool SendReportByMail(const TScryerModuleOptions& options, const std::string& logText)
{
    DeliverySeams& seams = DeliveryCollaborators();
    return RunTransport(kActionBeforeMail, kActionAfterMail, [&] {
        const uint8_t mode = options.MailDelivery();
        const std::string recipients = options.MailRecipients(), subject = options.MailSubjectText(),
                          body = options.MailBodyText();
        const std::string appendix = options.AppendLastLogs() ? kLogCopyEnd + logText : std::string();
        if (mode == 2 || mode == 3) {
            BeginProgress(options);
            SmtpRequest request;
            request.direct = mode == 3;
            request.from = options.SmtpSender();
            request.host = options.SmtpServer();
            request.files = gState.files;
            request.body = body + appendix;
            request.subject = subject;
            request.recipients = recipients;
            request.user = options.SmtpLogin();
            request.password = options.SmtpLoginPassword();
            request.port = options.SmtpServerPort();
            const bool sent = Attempt(eeEmailSMTPError, "SMTP", [&] { return seams.smtp(request); });
            CloseSendProgress();
            return sent;
        }
        if (Attempt(eeEmailMAPIError, "MAPI",
                    [&] { return seams.mapi(recipients, subject, body + appendix, gState.files); }))
            return true;
        return Attempt(eeEmailShellError, "Shell", [&] { return seams.shell(recipients, subject, body); });
    });
}

struct WebTarget {
    std::string host, user, password, path;
    uint16_t port = 0;
};

std::vector<std::string> StoredNames(const ReportFilesContext& files)
{
    std::vector<std::string> names;
    for (const std::string& file : gState.files)
        names.push_back(DecorateFileName(file, files));
    return names;
}

void SetProxy(const TScryerModuleOptions& options)
{
    const std::string address = options.ProxyAddress();
    SetWebProxy(address.empty() ? std::string() : address + ":" + std::to_string(options.ProxyServerPort()),
                options.ProxyLogin(), options.ProxyLoginPassword());
}

std::vector<FormField> SplitFields(const std::vector<std::string>& entries)
{
    std::vector<FormField> fields;
    for (const std::string& entry : entries) {
        const size_t equal = entry.find('=');
        if (equal == std::string::npos)
            fields.push_back({entry, std::string()});
        else
            fields.push_back({entry.substr(0, equal), entry.substr(equal + 1)});
    }
    return fields;
}

UploadProgress WebProgressHandler(const TScryerModuleOptions& options)
{
    return [&options](int kind, size_t total, size_t done) {
        if (kind == 0) {
            SetSendProgress(0);
            SetSendStatus(options.Text(kWebConnecting));
        } else if (kind == 1) {
            SetSendStatus(options.Text(kWebConnected));
        } else if (kind == 2) {
            SetSendStatus(options.Text(kWebSending));
            SetSendProgress(total ? static_cast<int>(std::lround(double(done) / double(total) * 100.0)) : 0);
        }
    };
}

bool UploadReportHTTP(const TScryerModuleOptions& options, const ReportFilesContext& files, const WebTarget& target)
{
    DeliverySeams& seams = DeliveryCollaborators();
    const bool https = options.WebDelivery() == 2;
    const char* name = https ? "HTTPS" : "HTTP";
    const auto code = https ? eeWebHTTPSError : eeWebHTTPError;
    return Attempt(code, name, [&] {
        seams.webFields(gState.webFields);
        SetProxy(options);
        HttpUpload upload;
        upload.storedNames = StoredNames(files);
        if (gState.files.empty())
            return ReportWebCode(name, code, 0, std::string());
        upload.host = target.host;
        upload.user = target.user;
        upload.password = target.password;
        upload.fields = SplitFields(gState.webFields);
        upload.files = gState.files;
        upload.https = https;
        upload.port = target.port;
        upload.path = target.path;
        std::string errorText;
        const int32_t result = seams.http(upload, errorText, WebProgressHandler(options));
        CloseSendProgress();
        return ReportWebCode(name, code, result, errorText);
    });
}

bool UploadReportFTP(const TScryerModuleOptions& options, const ReportFilesContext& files, const WebTarget& target)
{
    DeliverySeams& seams = DeliveryCollaborators();
    return Attempt(eeWebFTPError, "FTP", [&] {
        SetProxy(options);
        FtpUpload upload;
        upload.host = target.host;
        upload.user = target.user;
        upload.password = target.password;
        upload.storedNames = StoredNames(files);
        upload.files = gState.files;
        upload.port = target.port;
        upload.folder = target.path;
        std::string errorText;
        const int32_t result = seams.ftp(upload, errorText, WebProgressHandler(options));
        CloseSendProgress();
        return ReportWebCode("FTP", eeWebFTPError, result, errorText);
    });
}

std::string PortText(uint32_t port) { return std::to_string(port); }

bool SubmitToBugTracker(const TScryerModuleOptions& options, const DeliveryInput& input)
{
    DeliverySeams& seams = DeliveryCollaborators();
    TrackerSubmission submission;
    submission.kind = options.WebDelivery();
    submission.version = input.appVersion;
    submission.className = input.className;
    submission.message = input.message;
    submission.id = input.exceptionId;
    submission.trackerUrl = BuildUrlWithLogin(options.WebAddress(), options.WebLogin(), options.WebLoginPassword(),
                                              PortText(options.WebServerPort()));
    submission.proxyUrl = options.ProxyAddress().empty()
                              ? std::string()
                              : BuildUrlWithLogin(options.ProxyAddress(), options.ProxyLogin(),
                                                  options.ProxyLoginPassword(), PortText(options.ProxyServerPort()));
    submission.user = options.TrackerLogin();
    submission.password = options.TrackerLoginPassword();
    submission.project = ExpandEnvironmentText(options.TrackerProject());
    submission.category = ExpandEnvironmentText(options.TrackerCategory());
    submission.assignee = ExpandEnvironmentText(options.TrackerAssignee());
    submission.attachment = gState.files.empty() ? std::string() : gState.files.front();
    submission.extraFields = {"FogBugzTrialID=" + options.TrackerAccountCode(), "OSType=" + input.osType,
                              "OSBuild=" + input.osBuild, "ReproduceText=" + options.StepsToReproduce()};
    TrackerResponse response;
    int result = kTrackerUnknown;
    try {
        result = seams.tracker(submission, response);
    } catch (const std::exception& e) {
        response.errorText = e.what();
    } catch (...) {
        response.errorText = "General 'tracker' error.";
    }
    if (result < kTrackerDone || result > 7)
        result = kTrackerUnknown;
    // The tracker's own answer and a failure's warning show while the dialog is still up.
    if (result == kTrackerClosed && ProgressWindow()) {
        ShowFailureBox(options.Text(kTextTrackerClosed), options.Text(kTextCaption), kBoxSentOk);
        gState.trackerAnswered = true;
    }
    if (result >= kTrackerUnknown)
        ReportLibraryWarning(eeWebTrakerError, TrackerFailureText(options, result, response));
    CloseSendProgress();
    return result < kTrackerUnknown;
}

bool SendReportByWeb(const TScryerModuleOptions& options, const DeliveryInput& input, const ReportFilesContext& files)
{
    return RunTransport(kActionBeforeWeb, kActionAfterWeb, [&] {
        BeginProgress(options);
        UrlParts parts;
        SplitURL(options.WebAddress(), parts);
        WebTarget target;
        target.host = parts.host;
        target.path = parts.path;
        // WebServerPort wins; else the address's own port; else the scheme's default (0).
        target.port = options.WebServerPort() ? static_cast<uint16_t>(options.WebServerPort()) : parts.port;
        target.user = options.WebLogin();
        target.password = options.WebLoginPassword();
        switch (options.WebDelivery()) {
        case 1:
        case 2: return UploadReportHTTP(options, files, target);
        case 3: return UploadReportFTP(options, files, target);
        case kTrackerBugzilla:
        case kTrackerFogBugz:
        case kTrackerMantis: return SubmitToBugTracker(options, input);
        default: return false;
        }
    });
}

// The transports' services while the delivery runs: the library's own helpers and the delivery's
// progress, pump and file names.
class DeliveryServicesScope {
public:
    DeliveryServicesScope(const TScryerModuleOptions& options, const DeliveryInput& input,
                          const ReportFilesContext& files)
        : saved_(Transport())
    {
        TransportServices& t = Transport();
        t.expandEnvironment = [](std::string_view text) { return ExpandEnvironmentText(text); };
        t.singleLine = SingleLine;
        t.base64 = Base64Encode;
        t.warning = [](int code, const std::string& text) {
            ReportLibraryWarning(static_cast<TScryerLogErrorCode>(code), text);
        };
        t.senderName = [] {
            const std::string owner = RegisteredOwnerText();
            return owner.empty() ? UserNameText() : owner;
        };
        t.mailDate = [] { return MailDateText(orv::Now()); };
        t.decorateFileName = [files](const std::string& path) { return DecorateFileName(path, files); };
        t.pumpMessages = Pump;
        t.progress = SetSendProgress;
        t.status = [&options](int textId, int step, int steps) {
            SetSendStatusStep(options.Text(kTextStepPrefix), step, steps, options.Text(textId));
        };
        t.sendOptions = [&options] { return static_cast<unsigned>(options.SendOptions()); };
        t.reportText = [&input] { return input.reportText; };
    }
    ~DeliveryServicesScope() { Transport() = saved_; }

private:
    TransportServices saved_;
};

// Step 9 and the delivery folder: whatever happened, only a kept archive stays.
class DeliveryFiles {
public:
    DeliveryFiles(const ReportFilesContext& files, bool cgiProgram) : files_(files), cgi_(cgiProgram) {}
    ~DeliveryFiles()
    {
        RemoveFile(ZipFileName(files_));
        RemoveFile(XMLCopyFileName(files_));
        if (!cgi_)
            RemoveFile(LastHTMLPageFileName(files_));
        RemoveFile(LogCopyFileName(files_));
        // The subfolder is the delivery's own: an attached-files handler may have left more in it.
        std::error_code error;
        if (!files_.tempFolder.empty() && files_.tempFolder != ownerFolder_)
            fs::remove_all(fs::path(NativeFolder(files_.tempFolder)), error);
    }
    void SetOwnerFolder(const std::string& folder) { ownerFolder_ = folder; }

private:
    ReportFilesContext files_;
    bool cgi_;
    std::string ownerFolder_;
};

void KeepUnsentArchive(const TScryerModuleOptions& options, const DeliveryInput& input,
                       const ReportFilesContext& deliveryFiles)
{
    const std::string archive = ZipFileName(deliveryFiles);
    if (!FileExists(archive))
        return;
    const std::string target = UnsentReportsFolder(options, input.programFile, archive, deliveryFiles);
    const std::string folder = FolderOf(target);
    std::error_code error;
    fs::create_directories(fs::path(NativeFolder(folder)), error);
    if (!MoveFileTo(archive, target))
        return;
    gState.keptArchive = target;
    const std::string name = FileNameOf(archive);
    PruneUnsentReports(folder, name.substr(0, name.rfind('.')));
}

class QuitRepost {
public:
    explicit QuitRepost(bool pumping) : previous_(gPumping)
    {
        gPumping = pumping;
        gQuitSeen = false;
    }
    ~QuitRepost()
    {
        gPumping = previous_;
        if (gQuitSeen)
            RepostQuit(gQuitCode);
        gQuitSeen = false;
    }

private:
    bool previous_;
};

DeliverySeams RealCollaborators()
{
    return DeliverySeams{
        [](const SmtpRequest& request) { return SendMailSmtpToAll(request); },
        [](const std::string& recipients, const std::string& subject, const std::string& body,
           const std::vector<std::string>& files) { return SendMailMapi(recipients, subject, body, files, {}); },
        SendMailShell,
        UploadFilesHTTP,
        UploadFilesFTP,
        SubmitTrackerReport,
        RaiseExceptionAction,
        RaiseExceptionError,
        RaiseAttachedFilesRequest,
        RaiseCustomWebFieldsRequest,
        CopyTextToClipboard,
        nullptr,
        nullptr,
        nullptr,
    };
}

} // namespace

DeliverySeams& DeliveryCollaborators()
{
    static DeliverySeams seams = RealCollaborators();
    return seams;
}

void ResetDeliveryCollaborators() { DeliveryCollaborators() = RealCollaborators(); }

const DeliveryState& LastDelivery() { return gState; }

void ZipFiles(const std::string& archive, const std::string& password, const std::vector<std::string>& files)
{
    if (files.empty())
        return;
    TZipWriter writer(archive, password);
    for (const std::string& file : files)
        writer.AddFile(file, FileNameOf(file));
    writer.Close();
}

void PrepareAttachments(const TScryerModuleOptions& options, const ReportFilesContext& deliveryFiles,
                        const ReportFilesContext& reportFiles, bool forMail)
{
    std::vector<std::string> list = CollectAttachments(deliveryFiles, forMail);
    // The screenshot is the report's, not the delivery's: it stays in the report's folder.
    const std::string deliveryShot = ScreenshotAttachment(deliveryFiles);
    if (!deliveryShot.empty())
        std::replace(list.begin(), list.end(), deliveryShot, ScreenshotAttachment(reportFiles));
    DeliveryCollaborators().attachedFiles(list);
    list.erase(std::remove_if(list.begin(), list.end(), [](const std::string& f) { return !FileExists(f); }),
               list.end());
    const std::string archive = ZipFileName(deliveryFiles);
    ZipFiles(archive, options.ArchivePassword(), list);
    gState.files = {archive};
}

std::string UnsentReportsFolder(const TScryerModuleOptions& options, const std::string& programFile,
                                const std::string& archive, const ReportFilesContext& files)
{
    const std::string folder = FolderOf(options.LogFileName(programFile));
    const std::string name = DecorateFileName(archive, files);
    std::string target = folder + name;
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    for (int number = 2; FileExists(target) && number <= 9999; ++number) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "_%04d", number);
        target = folder + stem + suffix + extension;
    }
    return target;
}

void PruneUnsentReports(const std::string& folder, const std::string& stem)
{
    const std::string prefix = LowerCase(stem);
    std::vector<std::pair<std::string, fs::path>> archives;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(NativeFolder(folder)), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError))
            continue;
        const std::string name = LowerCase(it->path().filename().string());
        if (name.size() >= prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".zip") == 0)
            archives.emplace_back(name, it->path());
    }
    if (archives.size() <= kUnsentKept)
        return;
    std::sort(archives.begin(), archives.end());
    for (size_t i = 0; i + kUnsentKept < archives.size(); ++i)
        fs::remove(archives[i].second, error);
}

bool ReportWebCode(const std::string& name, int warningCode, int32_t code, const std::string& errorText)
{
    if (code == 0) {
        gState.deliveryOk = true;
        return true;
    }
    std::string tail;
    if (code == -1)
        tail = " - Cannot find the \"wininet.dll\" library.";
    else if (!errorText.empty())
        tail = " (" + errorText + ")";
    ReportLibraryWarning(static_cast<TScryerLogErrorCode>(warningCode),
                         name + " error code: " + std::to_string(code) + tail);
    return false;
}

std::string TrackerFailureText(const TScryerModuleOptions& options, int result, const TrackerResponse& response)
{
    static const int texts[] = {147, 148, 150, 149, 151, 152}; // results 2..7
    const int index = result >= 2 && result <= 7 ? result - 2 : 0;
    return options.Text(texts[index]) + "\r\n\r\nError Code: " + std::to_string(response.errorCode) +
           "\r\nError Message: \"" + response.errorText + "\"";
}

void SetSendStatus(const std::string& text)
{
    void* window = ProgressWindow();
    if (!window)
        return;
    Pump();
    SendDialogText(window, kStatusControl, text);
    Pump();
}

void SetSendStatusStep(const std::string& messageText, int step, int steps, const std::string& text)
{
    // The message text is customisable: it is put in as it is, never used as a format.
    SetSendStatus(messageText + " " + std::to_string(step) + "/" + std::to_string(steps) + ": " + text);
}

void SetSendProgress(int percent)
{
    void* window = ProgressWindow();
    if (!window)
        return;
    Pump();
    SendDialogProgress(window, kBarControl, percent);
    Pump();
}

void CloseSendProgress()
{
    void* window = ProgressWindow();
    if (!window)
        return;
    Pump();
    if (auto& end = DeliveryCollaborators().endProgress)
        end();
    else
        SendDialogClose(window);
    Pump();
}

bool SendReport(const TScryerModuleOptions& options, const DeliveryInput& input)
{
    DeliverySeams& seams = DeliveryCollaborators();
    gState = DeliveryState();
    ResetLibraryWarning();
    QuitRepost quit(input.pumpMessages);
    const ReportFilesContext reportFiles = WithOptions(options, input.files);
    ReportFilesContext deliveryFiles = reportFiles;
    deliveryFiles.tempFolder = MakeDeliveryFolder(reportFiles.tempFolder);
    gState.deliveryFolder = deliveryFiles.tempFolder;
    DeliveryFiles cleanup(deliveryFiles, input.cgiProgram);
    cleanup.SetOwnerFolder(reportFiles.tempFolder);
    DeliveryServicesScope services(options, input, deliveryFiles);

    const std::string logText = WithLogCopyEnd(input.textToSend);
    WriteFile(LogCopyFileName(deliveryFiles), logText);
    SaveLastHTMLPage(deliveryFiles, input.htmlPage);
    try {
        SaveXMLLogCopy(deliveryFiles, input.logPassword, input.textToSend);
    } catch (...) {
        // The XML copy is a convenience: the report travels without it.
    }

    bool ok = true;
    if (options.MailDelivery() != 0) {
        PrepareAttachments(options, deliveryFiles, reportFiles, true);
        if (options.MailDelivery() != 0)
            ok = SendReportByMail(options, logText) && ok;
    }
    if (options.WebDelivery() != 0) {
        if (options.MailDelivery() == 0 || options.AppendLastLogs())
            PrepareAttachments(options, deliveryFiles, reportFiles, false);
        if (options.WebDelivery() != 0)
            ok = SendReportByWeb(options, input, deliveryFiles) && ok;
    }
    if (!ok && options.HandlingOptions() & kHandleClipboard)
        seams.clipboard(input.reportText);
    if (options.SendOptions() & kSendResultBox && !gState.trackerAnswered)
        ShowFailureBox(options.Text(ok ? kTextSentOk : kTextSendFailed), options.Text(kTextCaption),
                       ok ? kBoxSentOk : kBoxSendFailed);
    if (!ok && options.HandlingOptions() & kHandleKeepUnsent)
        KeepUnsentArchive(options, input, deliveryFiles);
    gState.deliveryOk = ok;
    return ok;
}

} // namespace scryer
