/*
 * Checks the module options object: its defaults, the limits its setters apply, reset, and copying
 * with Assign, which copies options but not the module identity. It also checks when a change is
 * published, which the Counting subclass observes by overriding PublishShared. The filter list
 * reports each edit to its owning options, so the same counter sees filter changes. Options are
 * written to a file and to the shared form, a marker byte ahead of the stream, then read back, and
 * bad input is rejected. Log file names are derived from the log folder, the module path and a
 * context holding a profile folder and a computer name.
 */
#include "crash_report/base/FileNameText.h"
#include "crash_report/options/LogFileName.h"
#include "crash_report/options/OptionsStream.h"
#include "crash_report/options/SharedOptionsData.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>

using namespace scryer;

namespace {

// Counts what would be published.
class Counting : public TScryerModuleOptions {
public:
    using TScryerModuleOptions::TScryerModuleOptions;
    // Replaces the publish step with a counter and reports success, so a test can count publishes.
    bool PublishShared() override
    {
        ++published;
        return true;
    }
    int published = 0;
};

} // namespace

TEST(TScryerModuleOptions, Defaults)
{
    TScryerModuleOptions o;
    // The stored values of the flag fields, as the options stream holds them.
    EXPECT_EQ(o.ReportSections().Bits(), 0x30);
    EXPECT_EQ(o.SendOptions().Bits(), 0x51);
    EXPECT_EQ(o.DialogOptions().Bits(), 0x018F);
    EXPECT_EQ(o.HandlingOptions().Bits(), 0x58);
    EXPECT_EQ(o.StackOptions().Bits(), 0x0F);
    EXPECT_EQ(o.LeakOptions().Bits(), 0x1E);
    // All 48 shown-field bits are set by default.
    EXPECT_EQ(o.ShownFields().bits, 0xFFFFFFFFFFFFu);
    EXPECT_EQ(o.DialogStyle(), 2);
    EXPECT_EQ(o.TerminateAction(), 2);
    EXPECT_EQ(o.AutoCrashAction(), 2);
    EXPECT_EQ(o.AutoCrashCount(), 10);
    EXPECT_EQ(o.AutoCrashWindowMinutes(), 1);
    EXPECT_EQ(o.ErrorsToKeep(), 32);
    EXPECT_EQ(o.ErrorsBeforeTerminateButton(), 3);
    EXPECT_EQ(o.FreezeLimitSeconds(), 60);
    EXPECT_EQ(o.FreezeCheck(), 0);
    EXPECT_EQ(o.SmtpServerPort(), 25);
    EXPECT_EQ(o.ProxyServerPort(), 8080);
    EXPECT_EQ(o.TextsLanguage(), "English");
    EXPECT_EQ(o.Enabled(), 1);
    EXPECT_EQ(o.UseFilters(), 1);
    EXPECT_EQ(o.WriteLog(), 1);
    EXPECT_EQ(o.BuildOptions(), 1);
    EXPECT_EQ(o.ModuleHandle(), 0u);
    EXPECT_EQ(o.Filters().Count(), 0);
    EXPECT_EQ(o.RawText(3), "Error occurred");
    EXPECT_EQ(o.RawText(156), "The application seems to be frozen.");
    const std::string& html = o.HtmlTemplate();
    EXPECT_EQ(html.substr(0, 8), "<html>\r\n");
    EXPECT_EQ(html.substr(html.size() - 9), "\r\n</html>");
    // Counts lines as one more than the number of CRLF pairs, resuming two past each match, so 15
    // lines means 14 separators.
    size_t lines = 1;
    for (size_t at = html.find("\r\n"); at != std::string::npos; at = html.find("\r\n", at + 2))
        ++lines;
    EXPECT_EQ(lines, 15u);
}

TEST(TScryerModuleOptions, SettersResetAndErrorsToKeep)
{
    TScryerModuleOptions o;
    // Zero is raised to 1, while a negative value is kept as given.
    o.SetErrorsToKeep(0);
    EXPECT_EQ(o.ErrorsToKeep(), 1);
    o.SetErrorsToKeep(-1);
    EXPECT_EQ(o.ErrorsToKeep(), -1);
    o.SetText(3, "Mine");
    // Index 158 lies outside the texts, so this call is ignored.
    o.SetText(158, "ignored");
    o.SetMailRecipients("a@x");
    o.Filters().Add(TScryerExceptionFilter{});
    o.SetNetworkTimeoutMs(0); // no wait unbounded: 0 stands for the default
    EXPECT_EQ(o.NetworkTimeoutMs(), 30000u);
    o.SetNetworkTimeoutMs(1500);
    // Reset also empties the filter list and puts the timeout back to 30000 ms.
    o.ResetToDefaults();
    EXPECT_EQ(o.RawText(3), "Error occurred");
    EXPECT_EQ(o.MailRecipients(), "");
    EXPECT_EQ(o.ErrorsToKeep(), 32);
    EXPECT_EQ(o.Filters().Count(), 0);
    EXPECT_EQ(o.NetworkTimeoutMs(), 30000u);
}

TEST(TScryerModuleOptions, AssignCopiesOptionsButNotIdentity)
{
    // The source is bound to a module; Assign must copy its options but leave the target's module
    // name and handle empty.
    TScryerModuleOptions source("source.dll");
    source.SetSmtpServer("smtp.x");
    source.SetFreezeCheck(1);
    source.SetLeakOptions(LeakOption::TrackingOn);
    source.SetText(0, "Info");
    source.SetTextsLanguage("Deutsch");
    source.SetEnabled(0);
    source.SetStepsToReproduce("clicked");
    source.SetNetworkTimeoutMs(2500);
    source.Filters().Add(TScryerExceptionFilter{1, "EAbort", "m", 1, 2, 0, 1});

    TScryerModuleOptions target;
    target.Filters().Add(TScryerExceptionFilter{1, "EOld", "", 0, 0, 2, 0});
    // The target's own filter is dropped: only the source's single filter remains.
    target.Assign(&source);
    EXPECT_EQ(target.SmtpServer(), "smtp.x");
    EXPECT_EQ(target.FreezeCheck(), 1);
    EXPECT_EQ(target.LeakOptions(), LeakOption::TrackingOn);
    EXPECT_EQ(target.RawText(0), "Info");
    EXPECT_EQ(target.TextsLanguage(), "Deutsch");
    // Enabled and StepsToReproduce are not copied: the source set 0 and "clicked", and the target
    // keeps 1 and "".
    EXPECT_EQ(target.Enabled(), 1);
    EXPECT_EQ(target.StepsToReproduce(), "");
    EXPECT_EQ(target.NetworkTimeoutMs(), 2500u); // the working copy bounds the delivery by it
    EXPECT_EQ(target.ModuleName(), "");
    EXPECT_EQ(target.ModuleHandle(), 0u);
    ASSERT_EQ(target.Filters().Count(), 1);
    EXPECT_TRUE(target.Filters().Item(0) == source.Filters().Item(0));
    source.Filters().Clear(); // copies, not shared records
    EXPECT_EQ(target.Filters().Count(), 1);

    // Assigning an object to itself leaves every value in place.
    target.Assign(&target);
    EXPECT_EQ(target.SmtpServer(), "smtp.x");
    try {
        // A null source throws EConvertError with a fixed message.
        target.Assign(nullptr);
        FAIL() << "no exception";
    } catch (const orv::EConvertError& e) {
        EXPECT_STREQ(e.what(), "Impossible to assign nil as TScryerModuleOptions.");
    }
}

TEST(TScryerModuleOptions, ChangesPublishOnlyOutsideChangeBlocksForTheRunningModule)
{
    // The object is named after the running test program, so its changes are published; the count
    // is reset so only the changes below are counted.
    Counting own("crash_core_tests.exe"); // this program (natively every name stands for it)
    own.published = 0;
    own.SetSmtpServer("a");
    EXPECT_EQ(own.published, 1);
    // Nested change blocks hold back every publish, the filter add included, until the outermost
    // EndChange, which publishes once: the count goes from 1 to 2.
    own.BeginChange();
    own.SetSmtpServer("b");
    own.SetText(1, "x");
    own.Filters().Add(TScryerExceptionFilter{});
    own.BeginChange();
    own.SetWebLogin("w");
    own.EndChange();
    EXPECT_EQ(own.published, 1);
    own.EndChange();
    EXPECT_EQ(own.published, 2);
    TScryerModuleOptions source;
    // Assign publishes once for the whole copy.
    own.Assign(&source);
    EXPECT_EQ(own.published, 3);

    Counting other; // no module: never published
    other.SetSmtpServer("a");
    other.Filters().Add(TScryerExceptionFilter{});
    EXPECT_EQ(other.published, 0);
}

TEST(TScryerExceptionsFilters, EveryChangeTellsTheOwner)
{
    Counting own("crash_core_tests.exe");
    own.published = 0;
    TScryerExceptionsFilters& list = own.Filters();
    // Add returns the new index. Add, Add, SetItem and Delete each publish, giving 4.
    EXPECT_EQ(list.Add(TScryerExceptionFilter{1, "A", "", 0, 0, 2, 0}), 0);
    EXPECT_EQ(list.Add(TScryerExceptionFilter{1, "B", "", 0, 0, 2, 0}), 1);
    list.SetItem(0, TScryerExceptionFilter{0, "C", "", 0, 0, 2, 0});
    list.Delete(1);
    EXPECT_EQ(own.published, 4);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Item(0).ExceptionClass, "C");
    // Bad indexes throw std::out_of_range and publish nothing, so Clear brings the count to
    // exactly 5.
    EXPECT_THROW(list.Delete(1), std::out_of_range);
    EXPECT_THROW(list.Delete(-1), std::out_of_range);
    EXPECT_THROW(list.Item(5), std::out_of_range);
    list.Clear();
    EXPECT_EQ(own.published, 5);
    EXPECT_EQ(list.Count(), 0);
}

TEST(TScryerModuleOptions, TextExpansionAndRange)
{
    TScryerModuleOptions o;
    std::map<std::string, std::string> env{{"TEMP", "C:\\T"}, {"_LineBreak", "\r\n"}};
    auto lookup = [&env](const std::string& name) { return env.count(name) ? env[name] : std::string(); };
    // %NAME% is replaced by the lookup's result; the lone % in "100%" has no closing mark and
    // stays.
    o.SetText(10, "Log in %TEMP%%_LineBreak%done 100%");
    EXPECT_EQ(o.Text(10, lookup), "Log in C:\\T\r\ndone 100%");
    // The out-of-range indexes -1 and 158 give an empty result; text 153 also comes out empty in a
    // fresh object.
    EXPECT_EQ(o.Text(-1, lookup), "");
    EXPECT_EQ(o.Text(158, lookup), "");
    EXPECT_EQ(o.Text(153, lookup), "");
    // Without a lookup, text 0 comes back as its default.
    EXPECT_EQ(o.Text(0), "Information.");
}

TEST(TScryerModuleOptions, FileRoundTripAndErrors)
{
    // A random suffix keeps separate runs from sharing one file.
    auto path =
        (std::filesystem::temp_directory_path() / ("scryer_options_" + std::to_string(std::random_device{}()) + ".bin"))
            .string();
    TScryerModuleOptions o;
    o.SetWebAddress("http://127.0.0.1/upload");
    // The setter stores 1, so the round trip shows 1.
    o.SetErrorsToKeep(0);
    o.WriteToFile(path);
    TScryerModuleOptions back;
    EXPECT_TRUE(back.ReadFromFile(path, kLibraryVersion));
    EXPECT_EQ(back.WebAddress(), "http://127.0.0.1/upload");
    EXPECT_EQ(back.ErrorsToKeep(), 1);
    std::filesystem::remove(path);
    // Once the file is removed, the read throws EReadError instead of returning false.
    EXPECT_THROW(back.ReadFromFile(path, kLibraryVersion), orv::EReadError);
    // The folder below the removed file doesn't exist, so the write throws EWriteError.
    EXPECT_THROW(o.WriteToFile(path + "/no/such/folder/x.bin"), orv::EWriteError);
}

TEST(SharedOptionsData, MarkThenStreamAndBackThroughTheBoundedReader)
{
    TScryerModuleOptions o;
    o.SetMailRecipients("support@x");
    o.Filters().Add(TScryerExceptionFilter{1, "EAbort", "", 0, 0, 0, 0});
    // The shared form is a marker byte of 1 followed by exactly the bytes WriteToStream gives.
    std::string data = SharedOptionsData(o);
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data[0], 1);
    std::string stream;
    o.WriteToStream(stream);
    EXPECT_EQ(data.substr(1), stream);

    TScryerModuleOptions fetched;
    EXPECT_TRUE(ReadSharedOptionsData(data, fetched));
    EXPECT_EQ(fetched.MailRecipients(), "support@x");
    EXPECT_EQ(fetched.Filters().Count(), 1);

    TScryerModuleOptions untouched;
    // Empty input, marker 2 and a stream cut short by three bytes are all rejected.
    EXPECT_FALSE(ReadSharedOptionsData("", untouched));
    EXPECT_FALSE(ReadSharedOptionsData(std::string(1, '\2') + stream, untouched));
    EXPECT_FALSE(ReadSharedOptionsData(data.substr(0, data.size() - 3), untouched));
    std::string hostile = data;
    hostile[12] = '\x7F'; // SmtpSender's count now claims far more bytes than there are
    hostile[13] = '\x7F';
    EXPECT_FALSE(ReadSharedOptionsData(hostile, untouched));
    // None of the rejected inputs filled in the recipients.
    EXPECT_EQ(untouched.MailRecipients(), "");
}

TEST(LogFileName, Table)
{
    LogFileContext perUser{"C:\\Users\\ana", "PC:1", true};
    LogFileContext old{"C:\\Documents and Settings\\ana", "PC", false};
    struct Row {
        const char* logFolder;
        const char* module;
        const LogFileContext* context;
        const char* path;
    } rows[] = {
        {"D:\\logs\\All.SLF", "C:\\app\\a.slf", &perUser, "D:\\logs\\All.SLF"},
        {"D:\\logs", "C:\\app\\a.slf", &perUser, "D:\\logs\\a.slf"},
        {"D:\\logs\\", "C:\\app\\a.slf", &old, "D:\\logs\\a.slf"},
        {"", "C:\\app\\a.slf", &perUser, "C:\\Users\\ana\\ScryerLog\\a.slf"},
        {"", "C:\\app\\a.slf", &old, "C:\\app\\a.slf"},
        {"D:\\x.slf.bak", "C:\\app\\a.slf", &old, "D:\\x.slf.bak\\a.slf"},
    };
    // A folder ending in .slf is taken as the file itself; any other folder gets the module's file
    // name appended, with or without a trailing backslash, so "D:\x.slf.bak" counts as a folder.
    // With no folder, the per-user context puts the log under the profile's ScryerLog folder, and
    // the other context keeps it next to the module.
    for (const Row& row : rows)
        EXPECT_EQ(LogFileName(row.logFolder, row.module, *row.context), row.path) << row.logFolder;
    // The module's extension becomes .slf, and a name without one just gets .slf. With the
    // computer-name flag, "_" and the computer name are added, with ":" turned into "_", so PC:1
    // gives a_PC_1.slf.
    EXPECT_EQ(DefaultLogFileName("", "C:\\app\\a.exe", false, perUser), "C:\\Users\\ana\\ScryerLog\\a.slf");
    EXPECT_EQ(DefaultLogFileName("", "C:\\app\\a.exe", true, old), "C:\\app\\a_PC.slf");
    EXPECT_EQ(DefaultLogFileName("D:\\l", "C:\\app\\a.exe", true, perUser), "D:\\l\\a_PC_1.slf");
    EXPECT_EQ(DefaultLogFileName("", "C:\\app\\noext", false, old), "C:\\app\\noext.slf");
}

TEST(LogFileName, OptionsUseModuleNameWithoutVsHost)
{
    // The installed source supplies the context for the options object below.
    SetLogFileContextSource([] { return LogFileContext{"C:\\Users\\bo", "HOST", false}; });
    // The ".vshost" part of the module name is dropped, so app.vshost.exe yields app.slf.
    TScryerModuleOptions o("C:\\p\\app.vshost.exe");
    EXPECT_EQ(o.DefaultLogFileName(""), "C:\\p\\app.slf");
    // With the computer-name section set, the name of the module passed in gains "_HOST".
    o.SetReportSections(ReportSection::ComputerNameInLogName);
    EXPECT_EQ(o.DefaultLogFileName("C:\\q\\lib.dll"), "C:\\q\\lib_HOST.slf");
    o.SetLogFolder("E:\\all.slf");
    // A log folder naming an .slf file overrides the module name passed in.
    EXPECT_EQ(o.LogFileName("C:\\q\\lib.slf"), "E:\\all.slf");
    // Clears the source so later tests don't see this context.
    SetLogFileContextSource(nullptr);
}
