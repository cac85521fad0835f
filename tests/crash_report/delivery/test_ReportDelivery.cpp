// Report delivery with the transports replaced by recorders: which transports run with which
// archive, the events around them, result boxes, the clipboard copy, unsent archives and the
// temporary files left behind (none).
#include "DeliveredFiles.h"
#include "tests/crash_report/report/log/TestFiles.h"

#include "crash_report/base/FailureOutput.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/delivery/ReportDelivery.h"
#include "crash_report/delivery/AutoCrash.h"
#include "crash_report/delivery/SendThread.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportFileNames.h"
#include "crash_report/transports/MailTransports.h"
#include "crash_report/transports/TrackerTransport.h"
#include "crash_report/transports/WebTransports.h"
#include "tests/crash_report/transports/trackers/TrackerPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace scryer {
namespace {

namespace fs = std::filesystem;

// One message box as the delivery asked for it.
struct Box {
    std::string text, caption;
    uint32_t flags;
};
// RecordBox writes here. SetUp points it at the fixture's `boxes` and TearDown clears it, so only
// boxes raised during a case are kept.
std::vector<Box>* gBoxes = nullptr;

// Every box is answered with 1.
int RecordBox(const std::string& text, const std::string& caption, uint32_t flags)
{
    gBoxes->push_back({text, caption, flags});
    return 1;
}
void NoLine(const std::string&) {}

// The entry names of an archive: they stand in its local headers as they are.
bool ArchiveHolds(const std::string& bytes, const std::string& name)
{
    // An archive must start with the zip local-header signature. Entries are stored under their
    // plain names, so finding the name in the bytes shows the entry is there.
    return bytes.size() > 4 && bytes.compare(0, 4, "PK\x03\x04") == 0 && bytes.find(name) != std::string::npos;
}

// All entries below the folder, given by file name only and sorted, so comparisons do not depend
// on directory order.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every transport is a recorder behind the real adapters, and each event and handler call is
// appended to `calls`. `outcomes` decides each transfer and `cancel` and `retries` steer the
// scripts. Failures copy the report to `clipboard` and keep unsent archives in the log folder.
class Delivery : public ::testing::Test {
protected:
    void SetUp() override
    {
        gBoxes = &boxes;
        receivers.DebuggerLine = NoLine;
        receivers.MessageBox = RecordBox;
        SetFailureOutputReceivers(&receivers);
        // ResultMessage makes the delivery show one result box after each send, which most cases
        // count.
        options.SetSendOptions(SendOption::ResultMessage);
        // With these two options a failed send puts the report text in `clipboard` and keeps the
        // archive in the log folder.
        options.SetHandlingOptions(HandlingOption::ClipboardOnFailure | HandlingOption::KeepUnsentReports);
        options.SetLogFolder(logs.File("App.slf"));
        options.SetMailRecipients("dev@example.test");
        options.SetMailSubjectText("Crash");
        options.SetMailBodyText("See the report.");
        options.SetWebAddress("http://127.0.0.1/upload");
        input.reportText = "The report text";
        input.textToSend = "The report text";
        input.files.logPath = logs.File("App.slf");
        input.files.tempFolder = temp.Folder();
        input.files.computerName = "COMP";
        input.programFile = "App.exe";
        input.exception.className = "EAccessViolation";
        input.exception.message = "Access violation";
        input.exception.exceptionId = "1234ABCD";
        input.exception.appVersion = "1.2";

        // Every transport records what it was given; the adapters between the delivery and them
        // are the real ones.
        UseSmtp([this](const SmtpRequest& r) {
            Call("smtp");
            mailBody = r.body;
            // The bytes are read during the call, because the delivery removes the archive once
            // the transports are done.
            mailArchive = Archive(r.files);
            return Next();
        });
        // Mail client mode has two transports in order: the mail-client call first, then the
        // mailto shell call, which runs only when the first fails (see
        // MailBodyCarriesTheLogOnlyWithAppendLastLogs).
        ReportTransports().Set(
            MailDeliveryMode::MailClient,
            {std::make_shared<MapiTransport>([this](const std::string&, const std::string&, const std::string& body,
                                                    const std::vector<std::string>& files,
                                                    const std::vector<std::string>&) {
                 Call("mapi");
                 mailBody = body;
                 mailArchive = Archive(files);
                 return Next();
             }),
             std::make_shared<MailtoTransport>([this](const std::string&, const std::string&, const std::string& body) {
                 Call("shell");
                 mailBody = body;
                 return Next();
             })});
        UseHttp([this](const HttpUpload& u, std::string& error, const UploadProgress&) {
            Call("http");
            webArchive = Archive(u.files);
            storedNames = u.storedNames;
            fields = u.fields;
            // The error text is set on every call but is used only on failure, which returns 500.
            // Success returns 0.
            error = "Internal Server Error";
            return Next() ? 0 : 500;
        });
        ReportTransports().Set(
            WebDeliveryMode::Ftp,
            {std::make_shared<FtpTransport>([this](const FtpUpload& u, std::string&, const UploadProgress&) {
                Call("ftp");
                webArchive = Archive(u.files);
                // Success returns 0 and a failure returns a nonzero code.
                return Next() ? 0 : 12029;
            })});
        // Every tracker mode gets a recorder, and the kind of the tracker that ran is kept.
        for (const auto& [mode, kind] : kTrackers)
            UseTracker(mode, [this, kind = kind](const TrackerReport& t, THTTPResponse& r) {
                Call("tracker");
                submission = t;
                trackerKind = kind;
                // Each answer carries 404 "Not Found"; it appears in the warning only when the
                // result is a failure (see TrackerResults).
                r.errorCode = 404;
                r.errorText = "Not Found";
                // 0 is taken as done and 1 as a closed issue; other values are failures that name
                // the failing step.
                return trackerResult;
            });
        DeliverySeams& s = DeliveryCollaborators();
        // Each event is recorded as "action" plus its number. Numbers listed in `cancel` answer
        // execute = false, which stops that step.
        s.action = [this](int32_t action, bool& execute) {
            Call("action" + std::to_string(action));
            if (std::find(cancel.begin(), cancel.end(), action) != cancel.end())
                execute = false;
        };
        s.error = [this](int32_t action, bool& retry) {
            Call("error" + std::to_string(action));
            // Retries while the count is still positive, counting down each time. With `retries` 2
            // the answers are yes, yes, no.
            retry = retries-- > 0;
        };
        s.attachedFiles = [this](std::vector<std::string>& files) {
            Call("files");
            // The delivery's attachment list gets `addFiles` appended, missing files included;
            // leaving out missing ones is the delivery's job.
            files.insert(files.end(), addFiles.begin(), addFiles.end());
        };
        s.webFields = [this](std::vector<std::string>& list) {
            Call("fields");
            // One form field as name=value. The HTTP upload gets it split into name "product" and
            // its value.
            list.push_back("product=Brisavel");
        };
        // The clipboard text is captured here instead of reaching the system clipboard.
        s.clipboard = [this](const std::string& text) {
            clipboard = text;
            return true;
        };
        // The log folder must exist so unsent archives can be kept there.
        fs::create_directories(logs.Folder());
        // This screenshot in the report's folder is the only file the report folder may hold after
        // a delivery (see ExpectNoDeliveryFiles).
        fixture::WriteFile(temp.File("Screenshot.png"), "PNG bytes");
    }

    void TearDown() override
    {
        // Undoes every global SetUp set, so the next case finds the default collaborators and
        // transports.
        ResetDeliveryCollaborators();
        ResetReportTransports();
        SetFailureOutputReceivers(nullptr);
        gBoxes = nullptr;
    }

    static void UseSmtp(const SmtpSender& send)
    {
        // Both SMTP modes share one sender, so mail delivery 2 and 3 both reach it.
        for (MailDeliveryMode mode : {MailDeliveryMode::Smtp, MailDeliveryMode::SmtpDirect})
            ReportTransports().Set(mode, {std::make_shared<SmtpTransport>(send)});
    }
    static void UseHttp(const HttpUploader& upload)
    {
        // HTTP and HTTPS share the uploader; only the https flag differs.
        ReportTransports().Set(WebDeliveryMode::Http, {std::make_shared<HttpTransport>(false, upload)});
        ReportTransports().Set(WebDeliveryMode::Https, {std::make_shared<HttpTransport>(true, upload)});
    }
    static void UseTracker(WebDeliveryMode mode, const TrackerSubmitter& submit)
    {
        // Installs a tracker transport only for a mode listed in kTrackers, with that mode's kind.
        for (const auto& [trackerMode, kind] : kTrackers)
            if (trackerMode == mode)
                ReportTransports().Set(mode, {std::make_shared<TrackerTransport>(kind, submit)});
    }
    static constexpr std::pair<WebDeliveryMode, TrackerKind> kTrackers[] = {
        {WebDeliveryMode::Bugzilla, TrackerKind::Bugzilla},
        {WebDeliveryMode::FogBugz, TrackerKind::FogBugz},
        {WebDeliveryMode::Mantis, TrackerKind::Mantis}};

    // `calls` grows as space-separated names in the order they happen.
    void Call(const std::string& name)
    {
        if (!calls.empty())
            calls += " ";
        calls += name;
    }
    // Outcomes are used front first; once none are left every transfer succeeds.
    bool Next()
    {
        if (outcomes.empty())
            return true;
        const bool ok = outcomes.front();
        outcomes.erase(outcomes.begin());
        return ok;
    }
    // The transports get the one archive path; its bytes are kept before the delivery removes it.
    std::string Archive(const std::vector<std::string>& files)
    {
        // Each transport must receive exactly the one archive path.
        EXPECT_EQ(files.size(), 1u);
        return files.empty() ? std::string() : fixture::ReadFile(files[0]);
    }
    // The report's folder holds only what the test put there.
    void ExpectNoDeliveryFiles() { EXPECT_EQ(FilesIn(temp.Folder()), std::vector<std::string>{"Screenshot.png"}); }
    // The log folder minus the extra.txt some cases put there, which leaves the kept unsent
    // archives.
    std::vector<std::string> Unsent()
    {
        std::vector<std::string> names = FilesIn(logs.Folder());
        names.erase(std::remove(names.begin(), names.end(), "extra.txt"), names.end());
        return names;
    }

    fixture::ScratchFolder temp, logs;
    FailureOutputReceivers receivers;
    std::vector<Box> boxes;
    TScryerModuleOptions options;
    DeliveryInput input;
    std::string calls, mailBody, mailArchive, webArchive, clipboard;
    std::vector<std::string> storedNames, addFiles;
    std::vector<FormField> fields;
    std::vector<bool> outcomes;
    std::vector<int32_t> cancel;
    // How many error events still answer retry.
    int retries = 0;
    // What each tracker submission returns.
    int trackerResult = 0;
    TrackerReport submission;
    TrackerKind trackerKind{};
};

// Every combination of the two modes: the transports in turn with their events, the archive each
// got, the result box.
TEST_F(Delivery, ModeMatrix)
{
    // Events 4 and 5 surround the mail transport, 6 and 7 the web one, and "files" runs before
    // each archive is built. With append 1 and both modes, files runs twice: mail's archive leaves
    // the log copy out because the body carries it, while web's keeps it. With append 0 both share
    // one archive and files runs once.
    const struct {
        uint8_t mail, web, append;
        const char* calls;
        bool mailLog, webLog; // the log copy inside the archive
    } rows[] = {
        {0, 0, 0, "", false, false},
        {2, 0, 0, "files action4 smtp action5", true, false},
        {3, 0, 1, "files action4 smtp action5", false, false},
        {1, 0, 0, "files action4 mapi action5", true, false},
        {0, 1, 0, "files action6 fields http action7", false, true},
        {0, 2, 1, "files action6 fields http action7", false, true},
        {0, 3, 0, "files action6 ftp action7", false, true},
        {2, 1, 0, "files action4 smtp action5 action6 fields http action7", true, true},
        {2, 1, 1, "files action4 smtp action5 files action6 fields http action7", false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.mail) + "/" + std::to_string(row.web) + "/" + std::to_string(row.append));
        calls.clear();
        boxes.clear();
        mailArchive.clear();
        webArchive.clear();
        options.SetMailDelivery(row.mail);
        options.SetWebDelivery(row.web);
        options.SetAppendLastLogs(row.append);
        // Every row succeeds, including the one with no transports.
        EXPECT_TRUE(SendReport(options, input));
        EXPECT_EQ(calls, row.calls);
        if (row.mail) {
            EXPECT_EQ(ArchiveHolds(mailArchive, "App.slf"), row.mailLog);
        }
        if (row.web) {
            EXPECT_EQ(ArchiveHolds(webArchive, "App.slf"), row.webLog);
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "The message was sent successfully.");
        EXPECT_EQ(boxes[0].caption, "Information.");
        EXPECT_EQ(boxes[0].flags, kBoxSentOk);
        EXPECT_EQ(clipboard, "");
        // A success keeps no unsent archive, and the report folder holds only the screenshot
        // afterwards.
        EXPECT_TRUE(Unsent().empty());
        ExpectNoDeliveryFiles();
    }
}

// The screenshot the processing saved for this process and module is the one every transport
// carries, and only while it is to be sent.
TEST_F(Delivery, TheProcessingsScreenshotTravelsWithEveryTransport)
{
    // Made-up ids; they only serve to derive the screenshot and folder paths.
    const uint32_t processId = 0x7FFE0001;
    const uintptr_t module = 0x00400000;
    const std::string saved =
        ReportScreenshotFile(SendOption::ResultMessage | SendOption::Screenshot, processId, module);
    ASSERT_FALSE(saved.empty());
    // Without SendOption::Screenshot the screenshot path is empty.
    EXPECT_EQ(ReportScreenshotFile(SendOption::ResultMessage, processId, module), "")
        << "no screenshot without SendOption::Screenshot";
    fixture::WriteFile(saved, "PNG from the processing");
    // The report folder comes from the same ids, so the delivery finds the saved screenshot in it.
    input.files.tempFolder = ReportTempFolder(processId, module);
    options.SetSendOptions(SendOption::ResultMessage | SendOption::Screenshot);
    const struct {
        uint8_t mail, web;
        bool toSend;
    } rows[] = {{2, 0, true}, {1, 0, true}, {0, 1, true}, {0, 3, true}, {2, 1, true}, {2, 1, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.mail) + "/" + std::to_string(row.web) + "/" + std::to_string(row.toSend));
        mailArchive.clear();
        webArchive.clear();
        options.SetMailDelivery(row.mail);
        options.SetWebDelivery(row.web);
        input.files.screenshotToSend = row.toSend;
        EXPECT_TRUE(SendReport(options, input));
        // Only archives a transport received are checked; the lines below require one for each
        // mode that is on.
        for (const std::string* archive : {&mailArchive, &webArchive}) {
            if (archive->empty())
                continue;
            const auto shot = delivered::ZipEntry(*archive, "Screenshot.png");
            EXPECT_EQ(shot.has_value(), row.toSend);
            if (shot) {
                EXPECT_EQ(*shot, "PNG from the processing");
            }
        }
        EXPECT_TRUE(row.mail == 0 || !mailArchive.empty());
        EXPECT_TRUE(row.web == 0 || !webArchive.empty());
    }
    // The send thread's way deletes the picture once it is sent: no later report carries it.
    EXPECT_TRUE(fs::exists(fs::path(saved)));
    // With false the start runs inline, and afterwards the saved picture is gone.
    EXPECT_TRUE(StartSendReport(options, input, false, SendThreadJob{}));
    EXPECT_FALSE(fs::exists(fs::path(saved)));
    std::error_code error;
    // Drops the trailing separator and removes the folder, using the error_code form so a folder
    // that is not empty does not throw.
    fs::remove(fs::path(input.files.tempFolder.substr(0, input.files.tempFolder.size() - 1)), error);
}

TEST_F(Delivery, MailBodyCarriesTheLogOnlyWithAppendLastLogs)
{
    options.SetMailDelivery(2);
    SendReport(options, input);
    EXPECT_EQ(mailBody, "See the report.");
    options.SetAppendLastLogs(1);
    SendReport(options, input);
    // The appended body is the text, three CRLFs, the report text and three more CRLFs.
    EXPECT_EQ(mailBody, "See the report.\r\n\r\n\r\nThe report text\r\n\r\n\r\n");
    // MAPI failing: the mailto handler gets the body without the log.
    options.SetMailDelivery(1);
    // The mail client fails and the mailto call succeeds, so the result is still true.
    outcomes = {false, true};
    EXPECT_TRUE(SendReport(options, input));
    // `calls` is not cleared between these sends, so only the part from the last action4 is
    // compared.
    EXPECT_EQ(calls.substr(calls.rfind("action4")), "action4 mapi shell action5");
    EXPECT_EQ(mailBody, "See the report.");
}

TEST_F(Delivery, NothingConfiguredShowsTheBoxOnlyWhenAsked)
{
    // With no send options there is no result box, and with both modes 0 no transport runs, yet
    // the result is true.
    options.SetSendOptions(SendOptionSet::FromBits({}));
    EXPECT_TRUE(SendReport(options, input));
    EXPECT_EQ(calls, "");
    EXPECT_TRUE(boxes.empty());
    ExpectNoDeliveryFiles();
}

// Handler scripts on a mail delivery: the events, the result and what a failure leaves.
TEST_F(Delivery, EventScripts)
{
    const struct {
        const char* name;
        std::vector<int32_t> cancel;
        std::vector<bool> outcomes;
        int retries;
        bool ok;
        const char* calls;
    } rows[] = {
        {"cancelled before mail", {4}, {}, 0, false, "files action4"},
        {"retry until it works",
         {},
         {false, false, true},
         5,
         true,
         "files action4 smtp error5 smtp error5 smtp action5"},
        {"retry twice, then give up",
         {},
         {false, false, false},
         2,
         false,
         "files action4 smtp error5 smtp error5 smtp error5 action5"},
        {"after-event cannot change the result", {5}, {false}, 0, false, "files action4 smtp error5 action5"},
    };
    options.SetMailDelivery(2);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        boxes.clear();
        clipboard.clear();
        cancel = row.cancel;
        outcomes = row.outcomes;
        retries = row.retries;
        // Removes the previous row's kept archive, so each failing row keeps exactly
        // BugReport.zip.
        for (const std::string& name : Unsent())
            fs::remove(logs.File(name));
        EXPECT_EQ(SendReport(options, input), row.ok);
        EXPECT_EQ(calls, row.calls);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  row.ok ? "The message was sent successfully." : "Sorry, sending the message didn't work.");
        EXPECT_EQ(boxes[0].flags, row.ok ? kBoxSentOk : kBoxSendFailed);
        EXPECT_EQ(clipboard, row.ok ? "" : "The report text");
        EXPECT_EQ(Unsent(), row.ok ? std::vector<std::string>{} : std::vector<std::string>{"BugReport.zip"});
        ExpectNoDeliveryFiles();
    }
}

TEST_F(Delivery, FailureWithoutClipboardOrUnsentOptions)
{
    options.SetMailDelivery(2);
    // No handling options: a failure neither fills the clipboard nor keeps the archive.
    options.SetHandlingOptions(HandlingOptionSet::FromBits({}));
    outcomes = {false};
    EXPECT_FALSE(SendReport(options, input));
    EXPECT_EQ(clipboard, "");
    EXPECT_TRUE(Unsent().empty());
    ExpectNoDeliveryFiles();
}

// A transport that raises is that transport's failure; the delivery goes on with the next one.
TEST_F(Delivery, ThrowingTransportsFailQuietly)
{
    options.SetMailDelivery(2);
    options.SetWebDelivery(1);
    UseSmtp([this](const SmtpRequest&) -> bool {
        Call("smtp");
        throw std::runtime_error("socket closed");
    });
    UseHttp([this](const HttpUpload&, std::string&, const UploadProgress&) -> int32_t {
        Call("http");
        throw 42;
    });
    // SMTP throws a std::runtime_error and HTTP throws an int. Each becomes that transport's
    // failure with its error event, and the delivery still moves on to the web transport.
    EXPECT_FALSE(SendReport(options, input));
    EXPECT_EQ(calls, "files action4 smtp error5 action5 action6 fields http error7 action7");
    EXPECT_EQ(LastWarningCode(), eeWebHTTPError);
    // A thrown value that is not a std::exception gives the generic HTTP warning. It is the last
    // warning because HTTP runs last.
    EXPECT_EQ(LastWarningText(), "General 'HTTP' error.");
    EXPECT_EQ(clipboard, "The report text");
    EXPECT_EQ(Unsent(), std::vector<std::string>{"BugReport.zip"});
    ExpectNoDeliveryFiles();
}

TEST_F(Delivery, AttachedFilesHandlerAddsAndMissingFilesAreDropped)
{
    fixture::WriteFile(logs.File("extra.txt"), "extra bytes");
    // One attachment that exists and one that does not.
    addFiles = {logs.File("extra.txt"), logs.File("missing.txt")};
    options.SetWebDelivery(1);
    options.SetSendOptions(SendOption::ResultMessage | SendOption::Screenshot | SendOption::ComputerInFileNames);
    input.files.screenshotToSend = true;
    ASSERT_TRUE(SendReport(options, input));
    EXPECT_TRUE(ArchiveHolds(webArchive, "extra.txt"));
    EXPECT_TRUE(ArchiveHolds(webArchive, "Screenshot.png")); // the report's own, from its folder
    EXPECT_FALSE(ArchiveHolds(webArchive, "missing.txt"));
    // ComputerInFileNames puts the computer name into the stored archive name.
    EXPECT_EQ(storedNames, std::vector<std::string>{"BugReport__COMP.zip"});
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].name, "product");
    EXPECT_EQ(fields[0].value, "Brisavel");
    // The delivery removes only its own files, never an attachment the handler added.
    EXPECT_TRUE(fs::exists(logs.File("extra.txt"))); // attachments are never deleted
}

TEST_F(Delivery, TemporaryCopiesAreWrittenThenRemoved)
{
    options.SetWebDelivery(1);
    // XmlCopy and LastHtmlPage make the delivery write those copies into the report folder for the
    // transfer.
    options.SetSendOptions(SendOption::ResultMessage | SendOption::XmlCopy | SendOption::LastHtmlPage);
    input.files.htmlPageHeld = true;
    input.htmlPage = "<html>last</html>";
    std::vector<std::string> during;
    UseHttp([&](const HttpUpload& u, std::string&, const UploadProgress&) {
        // Lists the report folder while the upload is running, when the copies must still exist.
        during = FilesIn(temp.Folder());
        webArchive = fixture::ReadFile(u.files[0]);
        return 0;
    });
    ASSERT_TRUE(SendReport(options, input));
    EXPECT_NE(std::find(during.begin(), during.end(), "App.slf"), during.end());
    EXPECT_NE(std::find(during.begin(), during.end(), "App.xml"), during.end());
    EXPECT_NE(std::find(during.begin(), during.end(), "LastHTMLPage.html"), during.end());
    EXPECT_TRUE(ArchiveHolds(webArchive, "App.xml"));
    EXPECT_TRUE(ArchiveHolds(webArchive, "LastHTMLPage.html"));
    ExpectNoDeliveryFiles();
}

// Unsent archives never overwrite each other and never vanish.
TEST_F(Delivery, UnsentArchivesGetUniqueNames)
{
    options.SetMailDelivery(2);
    outcomes = {false, false, false};
    SendReport(options, input);
    SendReport(options, input);
    SendReport(options, input);
    // The first kept archive takes the plain name; the later ones get a four-digit number starting
    // at 0002.
    EXPECT_EQ(Unsent(), (std::vector<std::string>{"BugReport.zip", "BugReport_0002.zip", "BugReport_0003.zip"}));
    // LastDelivery records the path of the archive kept most recently.
    EXPECT_EQ(LastDelivery().keptArchive, logs.File("BugReport_0003.zip"));
}

TEST(PruneUnsentReports, KeepsTheTenLastOfItsOwnArchives)
{
    const struct {
        int count;
        std::vector<std::string> deleted;
    } rows[] = {
        {10, {}},
        {11, {"bugreport_00.zip"}},
        {12, {"bugreport_00.zip", "BugReport_01.ZIP"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        fixture::ScratchFolder folder;
        std::vector<std::string> names;
        for (int i = 0; i < row.count; ++i) {
            char name[32];
            // Odd numbers are "BugReport_NN.ZIP" and even ones "bugreport_NN.zip", so both cases
            // of name and extension must count as the folder's own.
            std::snprintf(name, sizeof name, i % 2 ? "BugReport_%02d.ZIP" : "bugreport_%02d.zip", i);
            names.push_back(name);
            fixture::WriteFile(folder.File(name), "zip");
        }
        // Other zips, a text file and a folder named like an archive must all survive the pruning.
        for (const char* foreign : {"Another.zip", "AAA.zip", "notes.txt"})
            fixture::WriteFile(folder.File(foreign), "theirs");
        fs::create_directory(folder.File("BugReport_sub.zip"));
        PruneUnsentReports(folder.Folder());
        for (const std::string& name : names) {
            const bool gone = std::find(row.deleted.begin(), row.deleted.end(), name) != row.deleted.end();
            EXPECT_EQ(fs::exists(folder.File(name)), !gone) << name;
        }
        for (const char* foreign : {"Another.zip", "AAA.zip", "notes.txt", "BugReport_sub.zip"})
            EXPECT_TRUE(fs::exists(folder.File(foreign))) << foreign;
    }
}

// Every transport ends the sending dialog once its transfer is over; a tracker's own answer and a
// failure's warning show first, while the dialog is still up.
TEST_F(Delivery, ProgressDialogEndsAfterEachTransport)
{
    const struct {
        const char* name;
        uint8_t mail, web;
        int trackerResult;
        bool ok;
        const char* calls;
        size_t boxesBeforeEnd;
    } rows[] = {
        {"SMTP", 2, 0, 0, true, "files action4 begin smtp end(0) action5", 0},
        {"SMTP failing", 2, 0, 0, false, "files action4 begin smtp end(0) error5 action5", 0},
        {"HTTP", 0, 1, 0, true, "files action6 begin fields http end(0) action7", 0},
        {"FTP", 0, 3, 0, true, "files action6 begin ftp end(0) action7", 0},
        {"Mantis", 0, 6, 0, true, "files action6 begin tracker end(0) action7", 0},
        {"Bugzilla closed", 0, 4, 1, true, "files action6 begin tracker end(1) action7", 1},
        {"FogBugz failing", 0, 5, 5, false, "files action6 begin tracker end(0) error7 action7", 0},
    };
    options.SetSendOptions(SendOption::ShowProgress);
    int window = 0;
    bool up = false;
    DeliverySeams& s = DeliveryCollaborators();
    s.beginProgress = [&](bool) {
        Call("begin");
        up = true;
    };
    // The window exists from begin until end, and nullptr outside that.
    s.progressWindow = [&]() -> void* { return up ? &window : nullptr; };
    s.endProgress = [&] {
        Call("end(" + std::to_string(boxes.size()) + ")");
        up = false;
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        calls.clear();
        boxes.clear();
        outcomes = {row.ok};
        trackerResult = row.trackerResult;
        options.SetMailDelivery(row.mail);
        options.SetWebDelivery(row.web);
        EXPECT_EQ(SendReport(options, input), row.ok);
        EXPECT_EQ(calls, row.calls);
        EXPECT_FALSE(up) << "the dialog is left up";
        EXPECT_EQ(boxes.size(), row.boxesBeforeEnd);
    }
}

// The tracker's answers: closed issues, failures per step, a submitter that raises.
TEST_F(Delivery, TrackerResults)
{
    const struct {
        int result;
        bool progressUp;
        bool ok;
        std::vector<std::string> boxes;
        const char* warning;
    } rows[] = {
        {0, false, true, {"The message was sent successfully."}, ""},
        {1, true, true, {"These BUG is just closed.\r\nContact the program support to obtain an update."}, ""},
        {1, false, true, {"The message was sent successfully."}, ""},
        {5,
         false,
         false,
         {"Sorry, sending the message didn't work."},
         "Invalid search request.\r\n\r\nError Code: 404\r\nError Message: \"Not Found\""},
        {9,
         false,
         false,
         {"Sorry, sending the message didn't work."},
         "Unknown error.\r\n\r\nError Code: 404\r\nError Message: \"Not Found\""},
    };
    options.SetWebDelivery(uint8_t(WebDeliveryMode::Mantis));
    options.SetTrackerLogin("reporter");
    options.SetTrackerProject("Ralvento");
    options.SetTrackerAccountCode("ACC");
    options.SetWebLogin("web");
    options.SetWebLoginPassword("pw");
    options.SetWebServerPort(8080);
    int window = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.result);
        boxes.clear();
        trackerResult = row.result;
        // The window's presence decides whether a closed issue gets its own box.
        DeliveryCollaborators().progressWindow = [&]() -> void* { return row.progressUp ? &window : nullptr; };
        EXPECT_EQ(SendReport(options, input), row.ok);
        std::vector<std::string> texts;
        for (const Box& b : boxes)
            texts.push_back(b.text);
        EXPECT_EQ(texts, row.boxes);
        if (*row.warning) {
            EXPECT_EQ(LastWarningCode(), eeWebTrakerError);
            EXPECT_EQ(LastWarningText(), row.warning);
        }
    }
    EXPECT_EQ(trackerKind, TrackerKind::Mantis);
    EXPECT_EQ(submission.className, "EAccessViolation");
    EXPECT_EQ(submission.message, "Access violation");
    EXPECT_EQ(submission.identifier, "1234ABCD");
    EXPECT_EQ(submission.user, "reporter");
    EXPECT_EQ(submission.project, "Ralvento");
    // Login and password go before the address, and the server port is appended after the path as
    // ":8080".
    EXPECT_EQ(submission.trackerUrl, "http://web:pw@127.0.0.1/upload:8080");
    // The account code is passed as a named extra field.
    EXPECT_EQ(submission.extraFields.at(0), "FogBugzTrialID=ACC");
    EXPECT_NE(submission.attachment.find("BugReport.zip"), std::string::npos);
    ExpectNoDeliveryFiles();
}

// The warning a failing tracker leaves, from the pages of the tracker itself: the submission the
// delivery builds goes through the real submitter on a connection that serves tracker pages.
TEST_F(Delivery, TrackerFailureWarningsFromTheTrackersPages)
{
    const struct {
        const char* name;
        WebDeliveryMode mode;
        // Builds each tracker's page map; the bool passed here is always false.
        std::map<std::string, testing::FakePage> (*pages)(bool);
        const char* page; // the page that fails
        bool unreachable;
        bool openRaises;
        const char* warning;
    } rows[] = {
        {"Mantis login refused", WebDeliveryMode::Mantis, testing::MantisPages, "POST login.php", false, false,
         "Invalid login request.\r\n\r\nError Code: 0\r\nError Message: \"\""},
        {"Bugzilla search unreachable", WebDeliveryMode::Bugzilla, testing::BugzillaPages, "GET buglist.cgi", true,
         false,
         "Invalid search request.\r\n\r\nError Code: 12029\r\nError Message: \"The attempt to connect to the server "
         "failed.\""},
        {"FogBugz filing refused", WebDeliveryMode::FogBugz, testing::FogBugzPages, "POST default.asp?pre=preSubmitBug",
         false, false, "Invalid insert request.\r\n\r\nError Code: 0\r\nError Message: \"\""},
        {"Mantis project", WebDeliveryMode::Mantis, testing::MantisPages, "POST set_project.php", false, false,
         "Invalid selection request.\r\n\r\nError Code: 0\r\nError Message: \"\""},
        {"no connection", WebDeliveryMode::Mantis, testing::MantisPages, "", false, true,
         "Unknown error.\r\n\r\nError Code: 0\r\nError Message: \"Cannot create an HTTP connection with the host: "
         "127.0.0.1\""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        testing::FakeTracker tracker;
        tracker.routes = row.pages(false);
        tracker.openRaises = row.openRaises;
        // An empty page name means no page fails. In that row, opening the connection raises
        // instead.
        if (*row.page) {
            tracker.routes[row.page].html = "<html>Something went wrong</html>";
            tracker.routes[row.page].unreachable = row.unreachable;
        }
        for (const auto& [mode, kind] : kTrackers)
            UseTracker(mode, [&tracker, kind = kind](const TrackerReport& t, THTTPResponse& r) {
                // The real submitter runs on the fake tracker's connection factory, so the warning
                // comes from the tracker's own pages.
                return SendTrackerReport(tracker.Factory(), kind, t, r);
            });
        options.SetWebDelivery(uint8_t(row.mode));
        options.SetTrackerProject("Brisavel");
        options.SetTrackerCategory("Crashes");
        EXPECT_FALSE(SendReport(options, input));
        EXPECT_EQ(LastWarningCode(), eeWebTrakerError);
        EXPECT_EQ(LastWarningText(), row.warning);
        // Whichever way the row fails, the tracker was reached at the web address from the
        // options.
        EXPECT_EQ(tracker.url, "http://127.0.0.1/upload");
    }
    ExpectNoDeliveryFiles();
}

// What the archive holds: the report's files for the transport, the screenshot from the report's
// own folder, the handler's additions, missing files left out; each stored under its file name.
TEST_F(Delivery, ArchiveAttachmentsAndTheirEntries)
{
    fixture::WriteFile(logs.File("extra.txt"), "extra bytes");
    // `report` is the context as the processing built it; `delivery` is a copy with its own
    // sending folder, where the copies are written.
    ReportFilesContext report = input.files;
    report.sendOptions = SendOption::XmlCopy | SendOption::Screenshot | SendOption::LastHtmlPage;
    report.extraAttachments = logs.File("extra.txt") + ";" + logs.File("missing.txt");
    report.screenshotToSend = true;
    report.htmlPageHeld = true;
    fixture::ScratchFolder sending;
    ReportFilesContext delivery = report;
    delivery.tempFolder = sending.Folder();
    fixture::WriteFile(LogCopyFileName(delivery), "log copy");
    fixture::WriteFile(XMLCopyFileName(delivery), "<Doc/>");
    fixture::WriteFile(LastHTMLPageFileName(delivery), "<html/>");
    // The handler's addition does not exist either, so it must be dropped as well.
    addFiles = {logs.File("missing-too.txt")};

    const std::string extra = logs.File("extra.txt"), shot = temp.File("Screenshot.png");
    const struct {
        bool forMail, appendLastLogs;
        std::vector<std::string> files;
    } rows[] = {
        {false,
         false,
         {extra, LogCopyFileName(delivery), shot, LastHTMLPageFileName(delivery), XMLCopyFileName(delivery)}},
        {true,
         false,
         {extra, LogCopyFileName(delivery), shot, LastHTMLPageFileName(delivery), XMLCopyFileName(delivery)}},
        {true, true, {extra, shot, LastHTMLPageFileName(delivery), XMLCopyFileName(delivery)}}, // the log in the body
        {false,
         true,
         {extra, LogCopyFileName(delivery), shot, LastHTMLPageFileName(delivery), XMLCopyFileName(delivery)}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.forMail) + "/" + std::to_string(row.appendLastLogs));
        delivery.appendLastLogs = row.appendLastLogs;
        // The screenshot comes from the report's own folder (`temp`), not from the sending folder.
        const std::vector<std::string> files = ArchiveAttachments(delivery, report, row.forMail);
        EXPECT_EQ(files, row.files);
        const auto entries = ArchiveEntries(files);
        ASSERT_EQ(entries.size(), files.size());
        const std::string archive = sending.File("BugReport.zip");
        ZipFiles(archive, "", files);
        const std::string bytes = fixture::ReadFile(archive);
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].first, files[i]);
            EXPECT_EQ(entries[i].second, fs::path(files[i]).filename().string());
            const auto stored = delivered::ZipEntry(bytes, entries[i].second);
            ASSERT_TRUE(stored) << entries[i].second;
            EXPECT_EQ(*stored, fixture::ReadFile(files[i]));
        }
    }
    // Each entry is named by the last path component, whether the path uses backslashes or
    // slashes.
    EXPECT_EQ(ArchiveEntries({"C:\\Temp\\Send_1\\App.slf", "/tmp/x/Screenshot.png", "plain.txt"}),
              (std::vector<std::pair<std::string, std::string>>{{"C:\\Temp\\Send_1\\App.slf", "App.slf"},
                                                                {"/tmp/x/Screenshot.png", "Screenshot.png"},
                                                                {"plain.txt", "plain.txt"}}));
}

// A submitter that raises fails that delivery with what it raised; the delivery goes on.
TEST_F(Delivery, ARaisingTrackerFailsWithWhatItRaised)
{
    const struct {
        void (*raise)();
        const char* warning;
    } rows[] = {
        {[] { throw std::runtime_error("cannot connect"); },
         "Unknown error.\r\n\r\nError Code: 0\r\nError Message: \"cannot connect\""},
        {[] { throw 42; }, "Unknown error.\r\n\r\nError Code: 0\r\nError Message: \"General 'tracker' error.\""},
    };
    options.SetWebDelivery(uint8_t(WebDeliveryMode::Bugzilla));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.warning);
        // A new submitter for each row raises that row's value; the row is captured by reference.
        UseTracker(WebDeliveryMode::Bugzilla, [&row](const TrackerReport&, THTTPResponse&) -> int {
            row.raise();
            return trDone;
        });
        EXPECT_FALSE(SendReport(options, input));
        EXPECT_EQ(LastWarningCode(), eeWebTrakerError);
        EXPECT_EQ(LastWarningText(), row.warning);
        EXPECT_EQ(clipboard, "The report text");
        ExpectNoDeliveryFiles();
    }
}

// The background delivery owns its values: the caller's input may be gone before it runs, and the
// processing lock is left whatever the delivery did.
TEST_F(Delivery, BackgroundDeliveryRunsOnItsOwnCopy)
{
    options.SetMailDelivery(2);
    options.SetSendOptions(SendOption::InBackground);
    std::mutex lock;
    std::condition_variable changed;
    bool released = false, entered = false, left = false, after = false;
    SendThreadJob job;
    // The thread blocks here until the main thread sets `released`, as it would while the
    // processing held its lock.
    job.enterLock = [&] {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return released; });
        entered = true;
    };
    job.afterSend = [&] { after = true; };
    job.leaveLock = [&] {
        std::lock_guard<std::mutex> hold(lock);
        left = true;
        changed.notify_all();
    };
    // SMTP throws, so the release of the lock is shown to happen even after a failed send.
    UseSmtp([this](const SmtpRequest& r) -> bool {
        mailBody = r.body;
        throw std::runtime_error("boom");
    });
    {
        // The copied input is destroyed when this block ends, possibly before the thread sends.
        // The 200 x's in the body later show the thread used its own copy.
        auto owned = std::make_unique<DeliveryInput>(input);
        owned->textToSend = std::string(200, 'x');
        options.SetAppendLastLogs(1);
        EXPECT_TRUE(StartSendReport(options, *owned, true, job));
    }
    std::unique_lock<std::mutex> hold(lock);
    released = true;
    changed.notify_all();
    // Waits until leaveLock has run, which also orders the reads of `entered`, `after` and
    // `mailBody` after the thread's writes.
    changed.wait(hold, [&] { return left; });
    EXPECT_TRUE(entered);
    EXPECT_TRUE(after);
    EXPECT_EQ(mailBody, "See the report.\r\n\r\n\r\n" + std::string(200, 'x') + "\r\n\r\n\r\n");
}

TEST_F(Delivery, InlineUnlessInTheProcessingThreadWithBackgroundSending)
{
    options.SetMailDelivery(2);
    options.SetSendOptions(SendOption::InBackground);
    bool locked = false;
    SendThreadJob job;
    job.enterLock = [&] { locked = true; };
    outcomes = {false};
    // With false the send runs inline despite InBackground. The result is the failed send's own,
    // and the lock hooks never run.
    EXPECT_FALSE(StartSendReport(options, input, false, job));
    EXPECT_FALSE(locked);
    EXPECT_EQ(calls, "files action4 smtp error5 action5");
}

TEST_F(Delivery, WebTargetFromTheOptions)
{
    const struct {
        const char* address;
        uint32_t port;
        const char* host;
        uint16_t expectedPort;
        const char* path;
    } rows[] = {
        {"http://127.0.0.1/upload", 8080, "127.0.0.1", 8080, "upload"},
        {"http://127.0.0.1:81/bugs/up.php", 0, "127.0.0.1", 81, "bugs/up.php"},
        {"http://127.0.0.1:81/up", 82, "127.0.0.1", 82, "up"},
        {"http://localhost/", 0, "localhost", 0, ""},
    };
    options.SetWebDelivery(1);
    options.SetWebLogin("user");
    options.SetWebLoginPassword("secret");
    HttpUpload got;
    UseHttp([&](const HttpUpload& u, std::string&, const UploadProgress&) {
        got = u;
        return 0;
    });
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        options.SetWebAddress(row.address);
        options.SetWebServerPort(row.port);
        ASSERT_TRUE(SendReport(options, input));
        EXPECT_EQ(got.host, row.host);
        EXPECT_EQ(got.port, row.expectedPort);
        EXPECT_EQ(got.path, row.path);
        EXPECT_EQ(got.user, "user");
        EXPECT_EQ(got.password, "secret");
        EXPECT_FALSE(got.https);
    }
}

// Each transport bounds its network waits by the options' time-out: 30 s unless the program set
// another at run time.
TEST_F(Delivery, NetworkTimeoutReachesEveryTransport)
{
    uint32_t smtp = 0, http = 0, ftp = 0;
    // Each recorder stores the timeout it got, then returns success.
    UseSmtp([&](const SmtpRequest& r) { return smtp = r.timeoutMs, true; });
    UseHttp([&](const HttpUpload& u, std::string&, const UploadProgress&) { return http = u.timeoutMs, 0; });
    ReportTransports().Set(WebDeliveryMode::Ftp, {std::make_shared<FtpTransport>(
                                                     [&](const FtpUpload& u, std::string&, const UploadProgress&) {
                                                         return ftp = u.timeoutMs, 0;
                                                     })});
    options.SetMailDelivery(2);
    options.SetWebAddress("http://127.0.0.1/upload");
    for (const uint32_t set : {0u, 2500u}) {
        SCOPED_TRACE(set);
        options.SetNetworkTimeoutMs(set);
        // A time-out of 0 means the 30000 ms default.
        const uint32_t expected = set ? set : 30000;
        // Web 1 and then 3 in each pass, so both HTTP and FTP run.
        for (uint8_t web : {1, 3}) {
            options.SetWebDelivery(web);
            ASSERT_TRUE(SendReport(options, input));
        }
        EXPECT_EQ(smtp, expected);
        EXPECT_EQ(http, expected);
        EXPECT_EQ(ftp, expected);
    }
}

// A handler that raises ends the delivery with its exception, but the delivery's files go.
TEST_F(Delivery, RaisingHandlerStillRemovesTheFiles)
{
    options.SetWebDelivery(1);
    // The handler throws before any transfer. The exception leaves SendReport, and the report
    // folder is still left clean.
    DeliveryCollaborators().attachedFiles = [](std::vector<std::string>&) { throw std::runtime_error("handler"); };
    EXPECT_THROW(SendReport(options, input), std::runtime_error);
    ExpectNoDeliveryFiles();
}

// The times the automatic-crash rule counts: kept as times while an action is set, no more than
// the count, the same processing's time once; the action is due at exactly the count within the
// window, never in the development environment.
TEST(AutoCrashTimes, RecordAndDue)
{
    // One minute in DateTime units, which count days: 1/1440.
    const double minute = 1.0 / 1440;
    const struct {
        uint8_t action;
        int32_t count, window;
        std::vector<orv::DateTime> recorded;
        bool devHost;
        size_t kept;
        uint8_t due;
    } rows[] = {
        {2, 3, 1, {10, 10 + 0.5 * minute, 10 + 0.9 * minute}, false, 3, 2},
        {1, 3, 1, {10, 10 + 0.5 * minute, 10 + 0.9 * minute}, false, 3, 1},
        {2, 3, 1, {10, 10 + 0.5 * minute, 10 + 1.5 * minute}, false, 3, 0},
        {2, 3, 1, {9, 10, 10 + 0.5 * minute, 10 + 0.9 * minute}, false, 3, 2}, // the oldest went
        {2, 3, 1, {10, 10 + minute}, false, 2, 0},
        {2, 3, 1, {10, 10 + 0.5 * minute, 10 + 0.5 * minute}, false, 2, 0},    // one processing twice
        {2, 2, 5, {10, 10 + 4 * minute}, false, 2, 2},
        {0, 2, 1, {10, 10 + 0.1 * minute}, false, 0, 0},
        {1, 2, 1, {10, 10 + 0.1 * minute}, true, 2, 0},
        {1, 0, 1, {10, 10 + 0.1 * minute}, false, 0, 0},
    };
    for (const auto& row : rows) {
        TScryerModuleOptions options;
        options.SetAutoCrashAction(row.action);
        options.SetAutoCrashCount(row.count);
        options.SetAutoCrashWindowMinutes(row.window);
        AutoCrashTimes times;
        for (orv::DateTime time : row.recorded)
            times.Record(options, time);
        EXPECT_EQ(times.Times().size(), row.kept);
        // DueAction returns the configured action when it is due and 0 when it is not.
        EXPECT_EQ(times.DueAction(options, row.devHost), row.due);
    }
}

} // namespace
} // namespace scryer
