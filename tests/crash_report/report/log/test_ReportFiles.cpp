// The report's files: names, decoration of sent names, the attachment list and the XML copy.
#include "ReportFixture.h"
#include "TestFiles.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/report/ReportFileNames.h"
#include "crash_report/report/TLogFile.h"

#include <gtest/gtest.h>

namespace scryer {
namespace {

ReportFilesContext Context(SendOptionSet sendOptions)
{
    // A fixed context shared by every test below: a log named Ralvento.slf, the temporary folder
    // "T\\", the computer COMP and a fixed exception time, so decorated names can be predicted.
    ReportFilesContext context;
    context.sendOptions = sendOptions;
    context.logPath = "C:\\Logs\\Ralvento.slf";
    context.tempFolder = "T\\";
    context.computerName = "COMP";
    context.exceptionTime = orv::EncodeDate(2024, 1, 2) + orv::EncodeTime(3, 4, 5, 0);
    return context;
}

TEST(ReportFileNames, Names)
{
    // Each name is the temporary folder joined with a fixed name; the log copy and the XML copy
    // take the log's base name.
    ReportFilesContext all = Context(SendOption::XmlCopy | SendOption::Screenshot | SendOption::LastHtmlPage);
    EXPECT_EQ(ScreenshotFileName(all), "T\\Screenshot.png");
    EXPECT_EQ(LogCopyFileName(all), "T\\Ralvento.slf");
    EXPECT_EQ(ZipFileName(all), "T\\BugReport.zip");
    EXPECT_EQ(LastHTMLPageFileName(all), "T\\LastHTMLPage.html");
    EXPECT_EQ(XMLCopyFileName(all), "T\\Ralvento.xml");
    // The names exist, yet the attachments are empty, because screenshotToSend and htmlPageHeld
    // are not set in this context.
    EXPECT_EQ(ScreenshotAttachment(all), "");   // not to be sent
    EXPECT_EQ(LastHTMLPageAttachment(all), ""); // no page held
    // Without send options the optional names are empty, while the log copy name becomes empty
    // only once logPath is cleared.
    ReportFilesContext none = Context({});
    EXPECT_EQ(ScreenshotFileName(none), "");
    EXPECT_EQ(LastHTMLPageFileName(none), "");
    EXPECT_EQ(XMLCopyFileName(none), "");
    none.logPath.clear();
    EXPECT_EQ(LogCopyFileName(none), "");
}

// As the table shows, the computer and then the time are added with "__" before the last dot of
// the file name only; the folder part is dropped, and a name without a dot is simply extended.
TEST(ReportFileNames, DecorateTable)
{
    const SendOptionSet date = SendOption::DateInFileNames, computer = SendOption::ComputerInFileNames;
    const SendOptionSet both = date | computer;
    const struct {
        SendOptionSet flags;
        const char* path;
        const char* expected;
    } cases[] = {
        {{}, "C:\\a\\a.slf", "a.slf"},
        {date, "C:\\a\\a.slf", "a__20240102030405.slf"},
        {computer, "C:\\a\\a.slf", "a__COMP.slf"},
        {both, "C:\\a\\a.slf", "a__COMP__20240102030405.slf"},
        {{}, "noext", "noext"},
        {date, "noext", "noext__20240102030405"},
        {both, "C:\\dir.v2\\noext", "noext__COMP__20240102030405"}, // a dot in a folder does not count
        {computer, "x.tar.gz", "x.tar__COMP.gz"},
        {both, "/tmp/x.tar.gz", "x.tar__COMP__20240102030405.gz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecorateFileName(c.path, Context(c.flags)), c.expected) << c.flags.Bits() << " " << c.path;
}

// The table gives the order: extra files, log copy, screenshot, page, XML copy. The log copy is
// left out only for mail with appendLastLogs. The screenshot needs its option and
// screenshotToSend; the page needs its option and htmlPageHeld.
TEST(ReportFileNames, AttachmentsInOrder)
{
    using List = std::vector<std::string>;
    const SendOptionSet xml = SendOption::XmlCopy, shot = SendOption::Screenshot, page = SendOption::LastHtmlPage;
    const struct {
        bool forMail, appendLastLogs, screenshot, page;
        SendOptionSet options;
        List expected;
    } cases[] = {
        {false, false, false, false, {}, {"a.txt", "b.log", "T\\Ralvento.slf"}},
        {false, true, false, false, {}, {"a.txt", "b.log", "T\\Ralvento.slf"}}, // web always sends the log
        {true, false, false, false, {}, {"a.txt", "b.log", "T\\Ralvento.slf"}},
        {true, true, false, false, {}, {"a.txt", "b.log"}}, // the log went into the mail body
        {true,
         true,
         true,
         true,
         xml | shot | page,
         {"a.txt", "b.log", "T\\Screenshot.png", "T\\LastHTMLPage.html", "T\\Ralvento.xml"}},
        {false,
         false,
         true,
         false,
         xml | shot,
         {"a.txt", "b.log", "T\\Ralvento.slf", "T\\Screenshot.png", "T\\Ralvento.xml"}},
        {false, false, false, true, shot, {"a.txt", "b.log", "T\\Ralvento.slf"}}, // page held but not kept
        {true, false, true, false, {}, {"a.txt", "b.log", "T\\Ralvento.slf"}},    // no screenshot taken
    };
    for (const auto& c : cases) {
        ReportFilesContext context = Context(c.options);
        // Spaces, an empty item and a trailing separator are all in the list; only "a.txt" and
        // "b.log" are expected to remain.
        context.extraAttachments = " a.txt ; ;b.log;";
        context.appendLastLogs = c.appendLastLogs;
        context.screenshotToSend = c.screenshot;
        context.htmlPageHeld = c.page;
        EXPECT_EQ(CollectAttachments(context, c.forMail), c.expected)
            << c.forMail << c.appendLastLogs << c.screenshot << c.page << " " << c.options.Bits();
    }
}

TEST(ReportFileNames, SplittingVariants)
{
    using List = std::vector<std::string>;
    EXPECT_EQ(SplitToList(" a.txt ; ;b.log;", ";"), (List{"a.txt", "b.log"}));
}

TEST(ReportFileNames, LastPageFile)
{
    fixture::ScratchFolder folder;
    ReportFilesContext context = Context(SendOption::LastHtmlPage);
    context.tempFolder = folder.Folder();
    SaveLastHTMLPage(context, "<html>page</html>");
    EXPECT_EQ(FileContent(LastHTMLPageFileName(context)), std::optional<std::string>("<html>page</html>"));
    context.sendOptions = {};
    SaveLastHTMLPage(context, "ignored"); // not named: nothing written, nothing fails
    // A folder that does not exist: the call must return without throwing, since the test only
    // calls it.
    context.tempFolder = folder.File("no/such/folder/");
    context.sendOptions = SendOption::LastHtmlPage;
    SaveLastHTMLPage(context, "ignored");
}

TEST(ReportFileNames, XMLCopyOfTheLogCopy)
{
    fixture::ScratchFolder folder;
    fixture::Report report;
    const std::string text = fixture::Build(report).text;
    ReportFilesContext context = Context(SendOption::XmlCopy);
    context.tempFolder = folder.Folder();
    {
        // The scope makes sure the copy is saved and closed before SaveXMLLogCopy reads it.
        TLogFile copy(LogCopyFileName(context), false);
        copy.AddReport(text, -1);
        copy.AddReport(text, -1);
        copy.Save();
    }
    // With logPath set, the XML is made from the log copy file: the same XML as the two reports
    // loaded from that copy.
    SaveXMLLogCopy(context, "", "");
    TLogFile expected(LogCopyFileName(context), true);
    EXPECT_EQ(fixture::ReadFile(XMLCopyFileName(context)), expected.ReportsToXML());

    // Without a log copy the text to send is converted alone.
    context.logPath.clear();
    // Without logPath the XML name has no base name, only the temporary folder and ".xml".
    ASSERT_EQ(XMLCopyFileName(context), folder.Folder() + ".xml");
    SaveXMLLogCopy(context, "", text);
    TLogFile single;
    single.AddReport(text, 1);
    EXPECT_EQ(fixture::ReadFile(XMLCopyFileName(context)), single.ReportsToXML());

    // Without 0x08: no XML name, nothing written.
    ReportFilesContext off = Context({});
    off.tempFolder = folder.Folder();
    // The earlier file is removed so the empty read below shows that nothing was written.
    std::remove(XMLCopyFileName(context).c_str());
    SaveXMLLogCopy(off, "", text);
    EXPECT_EQ(XMLCopyFileName(off), "");
    EXPECT_EQ(fixture::ReadFile(XMLCopyFileName(context)), "");
    // With no send options, only the log copy named after logPath is attached.
    EXPECT_EQ(CollectAttachments(off, false), std::vector<std::string>{folder.Folder() + "Ralvento.slf"});
}

} // namespace
} // namespace scryer
