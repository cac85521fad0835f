/*
 * Derives the names of a report's companion files from a ReportFilesContext. Each name function
 * returns "" when its send option or held state is off, so callers test for an empty name. The
 * savers and CollectAttachments are built on these names. ReportTempFolder and
 * ReportScreenshotFile give the per-process folder the names sit in.
 */
#include "crash_report/report/ReportFileNames.h"

#include "crash_report/base/FileHelpers.h"
#include "crash_report/base/TextHelpers.h"
#include "crash_report/report/TLogFile.h"

#include <cstdio>

namespace scryer {

namespace {

std::string Hex8(uint64_t value)
{
    char text[9];
    // Only the low 32 bits are shown, as eight uppercase digits: module 0x7FF612340000 gives
    // "12340000".
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value & 0xFFFFFFFFu));
    return text;
}

std::string DateStamp(orv::DateTime time)
{
    int year, month, day, hour, minute, second, msec;
    orv::DecodeDate(time, year, month, day);
    orv::DecodeTime(time, hour, minute, second, msec);
    char text[32];
    // Fourteen digits, year first, seconds last; milliseconds are dropped.
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", year, month, day, hour, minute, second);
    return text;
}

} // namespace

std::string ScreenshotFileName(const ReportFilesContext& context)
{
    return context.sendOptions.Has(SendOption::Screenshot) ? context.tempFolder + "Screenshot.png" : std::string();
}

std::string ScreenshotAttachment(const ReportFilesContext& context)
{
    return context.screenshotToSend ? ScreenshotFileName(context) : std::string();
}

std::string LogCopyFileName(const ReportFilesContext& context)
{
    // A log path with no file name part gives "", which CollectAttachments then skips.
    const std::string name = FileNameOf(context.logPath);
    return name.empty() ? std::string() : context.tempFolder + name;
}

std::string ZipFileName(const ReportFilesContext& context) { return context.tempFolder + "BugReport.zip"; }

std::string LastHTMLPageFileName(const ReportFilesContext& context)
{
    return context.sendOptions.Has(SendOption::LastHtmlPage) ? context.tempFolder + "LastHTMLPage.html" : std::string();
}

std::string LastHTMLPageAttachment(const ReportFilesContext& context)
{
    return context.htmlPageHeld ? LastHTMLPageFileName(context) : std::string();
}

std::string XMLCopyFileName(const ReportFilesContext& context)
{
    // Without a log name the copy is just ".xml": the text to send is converted then.
    return context.sendOptions.Has(SendOption::XmlCopy)
               ? ChangeFileExt(context.tempFolder + FileNameOf(context.logPath), ".xml")
               : std::string();
}

std::string DecorateFileName(const std::string& path, const ReportFilesContext& context)
{
    const std::string name = FileNameOf(path);
    // rfind takes the last dot, so "a.b.log" keeps ".log" as its extension, and a name without a
    // dot gets its decorations at the end. With both options, "Bugs.log" on computer HOST becomes
    // "Bugs__HOST__" plus the 14-digit stamp plus ".log".
    const size_t dot = name.rfind('.');
    std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if (context.sendOptions.Has(SendOption::ComputerInFileNames))
        stem += "__" + context.computerName;
    if (context.sendOptions.Has(SendOption::DateInFileNames))
        stem += "__" + DateStamp(context.exceptionTime);
    return stem + extension;
}

void SaveLastHTMLPage(const ReportFilesContext& context, const std::string& text)
{
    const std::string name = LastHTMLPageFileName(context);
    if (name.empty())
        return;
    // Opened in binary mode, so the page is written byte for byte. A file that cannot be opened is
    // silently skipped.
    if (std::FILE* file = std::fopen(name.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}

void SaveXMLLogCopy(const ReportFilesContext& context, const std::string& password, const std::string& textToSend)
{
    const std::string xmlName = XMLCopyFileName(context);
    if (xmlName.empty())
        return;
    const std::string copy = LogCopyFileName(context);
    std::unique_ptr<TLogFile> log;
    // Without a log copy name, a new empty log is given `textToSend` as its only report.
    // Otherwise, the copy in the temporary folder is opened read only.
    if (copy.empty()) {
        log = std::make_unique<TLogFile>();
        log->AddReport(textToSend, 1);
    } else {
        log = std::make_unique<TLogFile>(copy, true);
    }
    // The password is set before SaveAsXML, so names are deciphered in the XML written.
    log->SetPassword(password);
    log->SaveAsXML(xmlName);
}

std::vector<std::string> CollectAttachments(const ReportFilesContext& context, bool forMail)
{
    // The extra attachments come first, in the order of the ";"-separated list.
    std::vector<std::string> list = SplitToList(context.extraAttachments, ";");
    auto add = [&list](const std::string& name) {
        if (!name.empty())
            list.push_back(name);
    };
    // Web delivery always adds the log copy; mail adds it only when AppendLastLogs is off.
    if (!forMail || !context.appendLastLogs)
        add(LogCopyFileName(context));
    add(ScreenshotAttachment(context));
    add(LastHTMLPageAttachment(context));
    add(XMLCopyFileName(context));
    return list;
}

std::string ReportTempFolder(uint32_t processId, uintptr_t module)
{
    const std::string system = TempFolder();
    // The folder name joins the process id and the low 32 bits of the module, so two processes, or
    // two modules in one process, get different folders.
    const std::string folder = system + "ScryerLog_" + std::to_string(processId) + "_" + Hex8(module);
    // When the folder is created it gains its trailing delimiter, so file names can be appended
    // directly. Otherwise the system's temporary folder is used.
    return CreatePrivateFolder(folder) ? IncludeTrailingBackslash(folder) : system;
}

std::string ReportScreenshotFile(SendOptionSet sendOptions, uint32_t processId, uintptr_t module)
{
    ReportFilesContext context;
    context.sendOptions = sendOptions;
    // The folder is made only with Screenshot on; without it ScreenshotFileName returns "" anyway,
    // so no folder is created for nothing.
    if (sendOptions.Has(SendOption::Screenshot))
        context.tempFolder = ReportTempFolder(processId, module);
    return ScreenshotFileName(context);
}

} // namespace scryer
