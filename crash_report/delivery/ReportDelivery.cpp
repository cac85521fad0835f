/*
 * Runs one report delivery. SendReport resets the shared gState, makes a subfolder of its own, and
 * writes the log copy, HTML page and XML copy there. It then zips the attachments and hands them
 * to the mail and/or web transports through RunTransport, which wraps the attempts in the
 * before/after action events and retries while the error event asks. Scope guards undo the rest in
 * reverse order of declaration: the transport services are restored, then the delivery's files and
 * subfolder are removed, then the pump flag is restored and a swallowed quit is reposted. All of
 * this state lives in file-level globals shared by every delivery in the process.
 */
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
#include "crash_report/transports/SZip.h"
#include "crash_report/transports/TransportServices.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

namespace scryer {

namespace fs = std::filesystem;

namespace {

// Control ids inside the progress dialog that receive the status text and the bar position.
constexpr int kStatusControl = 100, kBarControl = 101;
constexpr size_t kUnsentKept = 10;

// The current or last delivery's state: SendReport resets it at its start and LastDelivery exposes
// it afterwards.
DeliveryState gState;
// Set by QuitRepost from DeliveryInput::pumpMessages for the duration of a delivery; while it is
// false, Pump does nothing.
bool gPumping = false;
// Filled by the pump when it takes a quit request off the queue; QuitRepost reposts it with
// gQuitCode.
bool gQuitSeen = false;
int gQuitCode = 0;
// Atomic and never reset, so deliveries running at the same time in one process get distinct
// folder numbers.
std::atomic<unsigned> gDeliveryNumber{0};

void Pump()
{
    if (gPumping)
        PumpThreadMessages(gQuitSeen, gQuitCode);
}

// RealCollaborators leaves progressWindow empty, so unless a test or host sets it, every progress
// call below is a no-op.
void* ProgressWindow()
{
    auto& window = DeliveryCollaborators().progressWindow;
    return window ? window() : nullptr;
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    // The error_code overload makes a missing or unreadable path read as absent instead of
    // throwing; an empty path is always absent.
    return !path.empty() && fs::is_regular_file(fs::path(path), error);
}

void RemoveFile(const std::string& path)
{
    std::error_code error;
    if (!path.empty())
        fs::remove(fs::path(path), error);
}

// Open and write failures are ignored; trunc replaces any existing file's contents.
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
    // rename fails between volumes; the copy below covers that case.
    fs::rename(fs::path(from), fs::path(to), error);
    if (!error)
        return true;
    // Another volume: copy, then remove the source.
    if (!fs::copy_file(fs::path(from), fs::path(to), fs::copy_options::none, error) || error)
        return false;
    // copy_options::none fails when the target already exists, so nothing is overwritten, and the
    // source goes only after the copy succeeded.
    RemoveFile(from);
    return true;
}

// A subfolder of the report's temporary folder that no other delivery of any process shares.
std::string MakeDeliveryFolder(const std::string& tempFolder)
{
    // The report's folder says which delimiter its paths use.
    const char delimiter = !tempFolder.empty() && tempFolder.back() == '/' ? '/' : '\\';
    // Up to 100 names are tried, and the counter advances on each try. For example, the first
    // delivery with "C:\Tmp\" tries "C:\Tmp\Send_1_0\". If every try fails, the report's own
    // folder is returned, and DeliveryFiles then refuses to remove it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder =
            tempFolder + "Send_" + std::to_string(++gDeliveryNumber) + "_" + std::to_string(attempt) + delimiter;
        std::error_code error;
        // The trailing delimiter is dropped for create_directory, which returns false for an
        // existing folder, so only a folder newly made here is taken.
        if (fs::create_directory(fs::path(folder.substr(0, folder.size() - 1)), error) && !error)
            return folder;
    }
    return tempFolder;
}

// The folder part with its delimiter, for paths with either delimiter.
std::string FolderOf(const std::string& path)
{
    // ':' counts as a delimiter too, so "C:x.zip" gives "C:". "a/b\c.zip" gives "a/b\", and a bare
    // name gives an empty folder.
    const size_t at = path.find_last_of("\\/:");
    return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}

std::string NativeFolder(const std::string& folder)
{
    std::string path = folder;
    // Only one trailing delimiter is dropped: the filesystem calls get the folder without it.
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
    // Appends kLogCopyEnd unless the last six characters already match it, so the copy never ends
    // in two markers; a text shorter than six always gets it.
    if (text.size() < 6 || text.compare(text.size() - 6, 6, kLogCopyEnd) != 0)
        text += kLogCopyEnd;
    return text;
}

// Before-event, attempts while the error event asks for a retry, after-event; the result is the
// last attempt's, taken before the after-event.
bool RunTransport(int32_t before, int32_t after, const std::function<bool()>& attempt)
{
    DeliverySeams& seams = DeliveryCollaborators();
    // deliveryOk starts true so the before-event handler can veto the transport by clearing it; a
    // veto returns false without any attempt and without the after-event.
    gState.deliveryOk = true;
    seams.action(before, gState.deliveryOk);
    if (!gState.deliveryOk)
        return false;
    do {
        // Cleared first, so if the attempt throws, the shared state already reads as failed.
        gState.deliveryOk = false;
        gState.deliveryOk = attempt();
        // Reset on every round; only the error event, raised after a failed attempt, can set it,
        // so a successful attempt always ends the loop.
        gState.retry = false;
        if (!gState.deliveryOk)
            seams.error(after, gState.retry);
    } while (gState.retry);
    // Taken before the after-event because its handler receives deliveryOk by reference; whatever
    // it writes there does not change the returned result.
    const bool result = gState.deliveryOk;
    seams.action(after, gState.deliveryOk);
    return result;
}

// What the transports get of the delivery while they send.
class DeliverySite final : public TransportSite {
public:
    // Keeps a reference: SendReport makes the site a local, so the options outlive it.
    explicit DeliverySite(const TScryerModuleOptions& options) : options_(options) {}

    void BeginProgress() override
    {
        auto& begin = DeliveryCollaborators().beginProgress;
        // Opens only with ShowProgress; a background delivery passes false for centred.
        if (begin && options_.SendOptions().Has(SendOption::ShowProgress))
            begin(!options_.SendOptions().Has(SendOption::InBackground));
    }
    void CloseProgress() override { CloseSendProgress(); }
    void ShowStatus(const std::string& text) override { SetSendStatus(text); }
    void ShowProgress(int percent) override { SetSendProgress(percent); }
    std::vector<std::string> WebFields() override
    {
        // The handler edits gState.webFields in place; the vector is cleared only when SendReport
        // resets gState, so repeated calls in one delivery see earlier edits.
        DeliveryCollaborators().webFields(gState.webFields);
        return gState.webFields;
    }
    bool AnswerUser(const std::string& text) override
    {
        // Without a progress window the answer is not shown and false is returned. Once it is
        // shown, SendReport skips its own result box.
        if (!ProgressWindow())
            return false;
        ShowFailureBox(text, options_.Text(TextId::Information), kBoxSentOk);
        gState.trackerAnswered = true;
        return true;
    }

private:
    const TScryerModuleOptions& options_;
};

bool SendReportByMail(const TScryerModuleOptions& options, const TransportJob& job)
{
    return RunTransport(kActionBeforeMail, kActionAfterMail,
                        [&] { return ReportTransports().Send(MailDeliveryOf(options.MailDelivery()), job); });
}

bool SendReportByWeb(const TScryerModuleOptions& options, const TransportJob& job)
{
    return RunTransport(kActionBeforeWeb, kActionAfterWeb, [&] {
        return ReportTransports().Send(static_cast<WebDeliveryMode>(options.WebDelivery()), job);
    });
}

// The transports' services while the delivery runs: the library's own helpers and the delivery's
// progress, pump and file names.
class DeliveryServicesScope {
public:
    // Copies the whole global TransportServices first and assigns it back on destruction, so
    // whatever a caller had installed returns after the delivery.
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
        // files is captured by value; the options and input lambdas capture references that stay
        // valid because this scope ends before SendReport returns.
        t.decorateFileName = [files](const std::string& path) { return DecorateFileName(path, files); };
        t.pumpMessages = Pump;
        t.progress = SetSendProgress;
        t.status = [&options](TextId text, int step, int steps) {
            SetSendStatusStep(options.Text(TextId::ProgressMessage), step, steps, options.Text(text));
        };
        t.sendOptions = [&options] { return options.SendOptions(); };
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
        // Runs on normal exit and on exceptions. A kept archive survives because KeepUnsentArchive
        // has already moved it, so this removal finds nothing.
        RemoveFile(ZipFileName(files_));
        RemoveFile(XMLCopyFileName(files_));
        // A CGI program's HTML page is its output, so it is left in place.
        if (!cgi_)
            RemoveFile(LastHTMLPageFileName(files_));
        RemoveFile(LogCopyFileName(files_));
        // The subfolder is the delivery's own: an attached-files handler may have left more in it.
        std::error_code error;
        // This check stops the report's own folder from being removed when MakeDeliveryFolder fell
        // back to it.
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
    // There is no archive when every attachment was dropped, since ZipFiles writes nothing for an
    // empty list.
    if (!FileExists(archive))
        return;
    const std::string target = UnsentReportsFolder(options, input.programFile, archive, deliveryFiles);
    const std::string folder = FolderOf(target);
    std::error_code error;
    // Errors here are ignored; if the folder is missing, the move fails and nothing is kept.
    fs::create_directories(fs::path(NativeFolder(folder)), error);
    if (!MoveFileTo(archive, target))
        return;
    // Recorded only after a successful move.
    gState.keptArchive = target;
    const std::string name = FileNameOf(archive);
    // The prune prefix is the archive's own name without its extension; for example, "X.zip"
    // prunes files matching "x*.zip".
    PruneUnsentReports(folder, name.substr(0, name.rfind('.')));
}

class QuitRepost {
public:
    // Saves the outer gPumping so it is restored on exit; gQuitSeen is cleared so only a quit met
    // during this delivery is reposted.
    explicit QuitRepost(bool pumping) : previous_(gPumping)
    {
        gPumping = pumping;
        gQuitSeen = false;
    }
    ~QuitRepost()
    {
        gPumping = previous_;
        // The pump removed the quit from the queue; reposting lets the program's own loop end as
        // it was asked.
        if (gQuitSeen)
            RepostQuit(gQuitCode);
        gQuitSeen = false;
    }

private:
    bool previous_;
};

// The three progress members start empty, so there is no progress dialog until a test or the host
// sets them.
DeliverySeams RealCollaborators()
{
    return DeliverySeams{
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
    // A function-local static is built once, on first use, with thread-safe initialisation; tests
    // change its members in place.
    static DeliverySeams seams = RealCollaborators();
    return seams;
}

void ResetDeliveryCollaborators() { DeliveryCollaborators() = RealCollaborators(); }

const DeliveryState& LastDelivery() { return gState; }

std::vector<std::pair<std::string, std::string>> ArchiveEntries(const std::vector<std::string>& files)
{
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& file : files)
        entries.emplace_back(file, FileNameOf(file));
    return entries;
}

void ZipFiles(const std::string& archive, const std::string& password, const std::vector<std::string>& files)
{
    // Returning before a writer is made means no archive file appears, which KeepUnsentArchive
    // reads as nothing to keep.
    if (files.empty())
        return;
    TZipWriter writer(archive, password);
    for (const auto& [path, storedName] : ArchiveEntries(files))
        writer.AddFile(path, storedName);
    writer.Close();
}

std::vector<std::string> ArchiveAttachments(const ReportFilesContext& deliveryFiles,
                                            const ReportFilesContext& reportFiles, bool forMail)
{
    std::vector<std::string> list = CollectAttachments(deliveryFiles, forMail);
    // The screenshot is the report's, not the delivery's: it stays in the report's folder.
    const std::string deliveryShot = ScreenshotAttachment(deliveryFiles);
    // Every occurrence of the delivery folder's screenshot path is swapped for the report
    // folder's, because the screenshot is never copied into the delivery folder.
    if (!deliveryShot.empty())
        std::replace(list.begin(), list.end(), deliveryShot, ScreenshotAttachment(reportFiles));
    // The attached-files handler may add, remove or reorder entries; any that do not exist are
    // dropped next.
    DeliveryCollaborators().attachedFiles(list);
    list.erase(std::remove_if(list.begin(), list.end(), [](const std::string& f) { return !FileExists(f); }),
               list.end());
    return list;
}

void PrepareAttachments(const TScryerModuleOptions& options, const ReportFilesContext& deliveryFiles,
                        const ReportFilesContext& reportFiles, bool forMail)
{
    const std::string archive = ZipFileName(deliveryFiles);
    ZipFiles(archive, options.ArchivePassword(), ArchiveAttachments(deliveryFiles, reportFiles, forMail));
    // gState.files becomes the archive path even when no archive was written.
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
    // Tries the plain decorated name first, then _0002 to _9999. For example, an existing
    // "Rep.zip" gives "Rep_0002.zip". After _9999 the loop stops whether or not that name exists.
    for (int number = 2; FileExists(target) && number <= 9999; ++number) {
        char suffix[8];
        // The buffer holds '_', four digits and the terminator.
        std::snprintf(suffix, sizeof suffix, "_%04d", number);
        target = folder + stem + suffix + extension;
    }
    return target;
}

void PruneUnsentReports(const std::string& folder, const std::string& stem)
{
    // The prefix and each name are lowered, so the match ignores case.
    const std::string prefix = LowerCase(stem);
    std::vector<std::pair<std::string, fs::path>> archives;
    std::error_code error;
    // An iteration error ends the scan quietly, and entries whose type cannot be read are skipped.
    for (fs::directory_iterator it(fs::path(NativeFolder(folder)), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kindError;
        if (!it->is_regular_file(kindError))
            continue;
        const std::string name = LowerCase(it->path().filename().string());
        // The size check keeps both compares inside the name: it must start with the prefix and
        // end in ".zip".
        if (name.size() >= prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".zip") == 0)
            archives.emplace_back(name, it->path());
    }
    if (archives.size() <= kUnsentKept)
        return;
    // Sorted by lowered name, ascending; the first ones go. With 13 matches, i runs 0 to 2, so 3
    // are removed and 10 stay.
    std::sort(archives.begin(), archives.end());
    for (size_t i = 0; i + kUnsentKept < archives.size(); ++i)
        fs::remove(archives[i].second, error);
}

void SetSendStatus(const std::string& text)
{
    void* window = ProgressWindow();
    if (!window)
        return;
    // Pump does nothing unless this delivery pumps; pumping around the message lets the dialog
    // take it and repaint.
    Pump();
    SendDialogText(window, kStatusControl, text);
    Pump();
}

// For example, ("Sending", 2, 5, "Mail") shows "Sending 2/5: Mail".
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
    // A custom endProgress replaces the close message to the window.
    if (auto& end = DeliveryCollaborators().endProgress)
        end();
    else
        SendDialogClose(window);
    Pump();
}

bool SendReport(const TScryerModuleOptions& options, const DeliveryInput& input)
{
    DeliverySeams& seams = DeliveryCollaborators();
    // Reset first, so one delivery's results never mix with the previous one's.
    gState = DeliveryState();
    ResetLibraryWarning();
    QuitRepost quit(input.pumpMessages);
    const ReportFilesContext reportFiles = WithOptions(options, input.files);
    ReportFilesContext deliveryFiles = reportFiles;
    // reportFiles keeps the report's own folder (where its screenshot is); deliveryFiles points to
    // the new subfolder, where everything written here goes.
    deliveryFiles.tempFolder = MakeDeliveryFolder(reportFiles.tempFolder);
    gState.deliveryFolder = deliveryFiles.tempFolder;
    DeliveryFiles cleanup(deliveryFiles, input.cgiProgram);
    // Tells cleanup which folder is the report's, so a fallback to it is never removed.
    cleanup.SetOwnerFolder(reportFiles.tempFolder);
    // Declared after cleanup, so the services are restored before the files are removed.
    DeliveryServicesScope services(options, input, deliveryFiles);

    const std::string logText = WithLogCopyEnd(input.textToSend);
    WriteFile(LogCopyFileName(deliveryFiles), logText);
    SaveLastHTMLPage(deliveryFiles, input.htmlPage);
    try {
        // The log password only feeds this XML copy.
        SaveXMLLogCopy(deliveryFiles, input.logPassword, input.textToSend);
    } catch (...) {
        // The XML copy is a convenience: the report travels without it.
    }

    DeliverySite site(options);
    // Built before PrepareAttachments fills gState.files.
    const TransportJob job{options, gState.files, logText, input.exception, site};
    bool ok = true;
    if (options.MailDelivery() != 0) {
        // Mail gets the archive built with forMail true.
        PrepareAttachments(options, deliveryFiles, reportFiles, true);
        if (options.MailDelivery() != 0)
            ok = SendReportByMail(options, job) && ok;
    }
    if (options.WebDelivery() != 0) {
        // Web reuses the mail archive unless mail is off or AppendLastLogs is set; in those cases
        // the archive is rebuilt with forMail false.
        if (options.MailDelivery() == 0 || options.AppendLastLogs())
            PrepareAttachments(options, deliveryFiles, reportFiles, false);
        if (options.WebDelivery() != 0)
            ok = SendReportByWeb(options, job) && ok;
    }
    if (!ok && options.HandlingOptions().Has(HandlingOption::ClipboardOnFailure))
        seams.clipboard(input.reportText);
    // Skipped when a bug tracker has already answered the user through AnswerUser.
    if (options.SendOptions().Has(SendOption::ResultMessage) && !gState.trackerAnswered)
        ShowFailureBox(options.Text(ok ? TextId::SentOk : TextId::SendFailed), options.Text(TextId::Information),
                       ok ? kBoxSentOk : kBoxSendFailed);
    // This runs before the destructors, which would otherwise delete the archive.
    if (!ok && options.HandlingOptions().Has(HandlingOption::KeepUnsentReports))
        KeepUnsentArchive(options, input, deliveryFiles);
    // Written again because the after-events may have changed deliveryOk; LastDelivery then
    // reports the overall result.
    gState.deliveryOk = ok;
    return ok;
}

} // namespace scryer
