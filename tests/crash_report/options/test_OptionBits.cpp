// Every named option bit keeps the stored value the options stream has always given it: options
// whose texts are all empty put the flag fields at fixed offsets of the stream.
#include "crash_report/options/TScryerModuleOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace scryer {
namespace {

// Byte offsets of each flag field in the stream from StreamWithoutTexts; they hold only because
// every text there is empty, since a longer text shifts the fields after it. The gaps give the
// widths: SendOptions spans 78 to 79, StackOptions is the single byte 94, HandlingOptions spans 95
// to 96.
constexpr size_t kReportSectionsAt = 2, kSendOptionsAt = 78, kDialogOptionsAt = 80, kStackOptionsAt = 94,
                 kHandlingOptionsAt = 95, kLeakOptionsAt = 97;

// One named bit: set applies it alone, offset is the first byte of its field, stored is the value
// that field must hold, low byte first.
struct StoredBit {
    std::string name;
    std::function<void(TScryerModuleOptions&)> set; // only this bit, in an otherwise empty field
    size_t offset;
    uint16_t stored;
};

// The template ties the bit's enum E to a setter taking OptionSet<E>, so pairing a bit with
// another field's setter does not compile.
template <OptionBit E>
StoredBit Bit(const char* name, void (TScryerModuleOptions::*setter)(const OptionSet<E>&), E bit, size_t offset,
              uint16_t stored)
{
    return {name, [setter, bit](TScryerModuleOptions& o) { (o.*setter)(OptionSet<E>(bit)); }, offset, stored};
}

// The stream of options without any text, so that every field sits at its fixed offset.
std::string StreamWithoutTexts(const std::function<void(TScryerModuleOptions&)>& change)
{
    // The sender, the template and every flag field are cleared first, so the only difference from
    // the baseline is what change sets.
    TScryerModuleOptions o;
    o.SetSmtpSender("");
    o.SetHtmlTemplate("");
    o.SetReportSections({});
    o.SetSendOptions({});
    o.SetDialogOptions({});
    o.SetStackOptions({});
    o.SetHandlingOptions({});
    o.SetLeakOptions({});
    // change runs after the clearing, so its single bit lands in an otherwise zero field.
    change(o);
    std::string bytes;
    o.WriteToStream(bytes);
    return bytes;
}

TEST(OptionBits, EveryNamedBitKeepsItsStoredValue)
{
    using O = TScryerModuleOptions;
    // Within each field the bits run 0x01, 0x02, 0x04 and on; these are the stored layout, so
    // reordering an enum or moving a bit to another field fails here.
    const StoredBit bits[] = {
        Bit("CountRepeats", &O::SetReportSections, ReportSection::CountRepeats, kReportSectionsAt, 0x01),
        Bit("AskStepsToReproduce", &O::SetReportSections, ReportSection::AskStepsToReproduce, kReportSectionsAt, 0x02),
        Bit("DropLogOfOtherVersion", &O::SetReportSections, ReportSection::DropLogOfOtherVersion, kReportSectionsAt,
            0x04),
        Bit("ComputerNameInLogName", &O::SetReportSections, ReportSection::ComputerNameInLogName, kReportSectionsAt,
            0x08),
        Bit("ModulesAndProcesses", &O::SetReportSections, ReportSection::ModulesAndProcesses, kReportSectionsAt, 0x10),
        Bit("AssemblerAndCpu", &O::SetReportSections, ReportSection::AssemblerAndCpu, kReportSectionsAt, 0x20),
        Bit("ShowProgress", &O::SetSendOptions, SendOption::ShowProgress, kSendOptionsAt, 0x01),
        Bit("ResultMessage", &O::SetSendOptions, SendOption::ResultMessage, kSendOptionsAt, 0x02),
        Bit("WholeLog", &O::SetSendOptions, SendOption::WholeLog, kSendOptionsAt, 0x04),
        Bit("XmlCopy", &O::SetSendOptions, SendOption::XmlCopy, kSendOptionsAt, 0x08),
        Bit("Screenshot", &O::SetSendOptions, SendOption::Screenshot, kSendOptionsAt, 0x10),
        Bit("ActiveWindowOnly", &O::SetSendOptions, SendOption::ActiveWindowOnly, kSendOptionsAt, 0x20),
        Bit("LastHtmlPage", &O::SetSendOptions, SendOption::LastHtmlPage, kSendOptionsAt, 0x40),
        Bit("InBackground", &O::SetSendOptions, SendOption::InBackground, kSendOptionsAt, 0x80),
        Bit("DateInFileNames", &O::SetSendOptions, SendOption::DateInFileNames, kSendOptionsAt, 0x100),
        Bit("ComputerInFileNames", &O::SetSendOptions, SendOption::ComputerInFileNames, kSendOptionsAt, 0x200),
        Bit("SendChecked", &O::SetDialogOptions, DialogOption::SendChecked, kDialogOptionsAt, 0x01),
        Bit("ScreenshotChecked", &O::SetDialogOptions, DialogOption::ScreenshotChecked, kDialogOptionsAt, 0x02),
        Bit("ClipboardShown", &O::SetDialogOptions, DialogOption::ClipboardShown, kDialogOptionsAt, 0x04),
        Bit("DetailsShown", &O::SetDialogOptions, DialogOption::DetailsShown, kDialogOptionsAt, 0x08),
        Bit("OpenDetailed", &O::SetDialogOptions, DialogOption::OpenDetailed, kDialogOptionsAt, 0x10),
        Bit("TopMost", &O::SetDialogOptions, DialogOption::TopMost, kDialogOptionsAt, 0x20),
        Bit("OwnLook", &O::SetDialogOptions, DialogOption::OwnLook, kDialogOptionsAt, 0x40),
        Bit("SendingOffered", &O::SetDialogOptions, DialogOption::SendingOffered, kDialogOptionsAt, 0x80),
        Bit("ScreenshotOffered", &O::SetDialogOptions, DialogOption::ScreenshotOffered, kDialogOptionsAt, 0x100),
        Bit("HelpShown", &O::SetDialogOptions, DialogOption::HelpShown, kDialogOptionsAt, 0x200),
        Bit("ProcedureEntries", &O::SetStackOptions, StackOption::ProcedureEntries, kStackOptionsAt, 0x01),
        Bit("UnitEntries", &O::SetStackOptions, StackOption::UnitEntries, kStackOptionsAt, 0x02),
        Bit("LibraryThreadStacks", &O::SetStackOptions, StackOption::LibraryThreadStacks, kStackOptionsAt, 0x04),
        Bit("SystemThreadStacks", &O::SetStackOptions, StackOption::SystemThreadStacks, kStackOptionsAt, 0x08),
        Bit("OlderLayoutMark", &O::SetStackOptions, StackOption::OlderLayoutMark, kStackOptionsAt, 0x10),
        Bit("SuspendLibraryThreads", &O::SetHandlingOptions, HandlingOption::SuspendLibraryThreads, kHandlingOptionsAt,
            0x01),
        Bit("KeepMainThreadRunning", &O::SetHandlingOptions, HandlingOption::KeepMainThreadRunning, kHandlingOptionsAt,
            0x02),
        Bit("SuspendSystemThreads", &O::SetHandlingOptions, HandlingOption::SuspendSystemThreads, kHandlingOptionsAt,
            0x04),
        Bit("MainModuleGoverns", &O::SetHandlingOptions, HandlingOption::MainModuleGoverns, kHandlingOptionsAt, 0x08),
        Bit("ClipboardOnFailure", &O::SetHandlingOptions, HandlingOption::ClipboardOnFailure, kHandlingOptionsAt,
            0x10),
        Bit("KeepUnsentReports", &O::SetHandlingOptions, HandlingOption::KeepUnsentReports, kHandlingOptionsAt, 0x20),
        Bit("HandleSafecall", &O::SetHandlingOptions, HandlingOption::HandleSafecall, kHandlingOptionsAt, 0x40),
        Bit("ProgramHandlesToo", &O::SetHandlingOptions, HandlingOption::ProgramHandlesToo, kHandlingOptionsAt, 0x80),
        Bit("ReportHandledExceptions", &O::SetHandlingOptions, HandlingOption::ReportHandledExceptions,
            kHandlingOptionsAt, 0x100),
        Bit("TrackingOn", &O::SetLeakOptions, LeakOption::TrackingOn, kLeakOptionsAt, 0x01),
        Bit("FoldChildren", &O::SetLeakOptions, LeakOption::FoldChildren, kLeakOptionsAt, 0x02),
        Bit("DropKnown", &O::SetLeakOptions, LeakOption::DropKnown, kLeakOptionsAt, 0x04),
        Bit("FreeAtShutdown", &O::SetLeakOptions, LeakOption::FreeAtShutdown, kLeakOptionsAt, 0x08),
        Bit("ReportErrors", &O::SetLeakOptions, LeakOption::ReportErrors, kLeakOptionsAt, 0x10),
    };
    // Baseline stream with nothing set; each bit's expected stream is this one with only its own
    // field's bytes changed.
    const std::string empty = StreamWithoutTexts([](TScryerModuleOptions&) {});
    for (const StoredBit& b : bits) {
        SCOPED_TRACE(b.name);
        std::string expected = empty;
        // Values above 0xFF cover two bytes, low byte first: DateInFileNames 0x100 leaves 0x00 at
        // 78 and puts 0x01 at 79.
        expected[b.offset] = char(b.stored & 0xFF);
        if (b.stored > 0xFF)
            expected[b.offset + 1] = char(b.stored >> 8);
        // Comparing the whole stream also catches a bit that changes any other byte.
        EXPECT_EQ(StreamWithoutTexts(b.set), expected);
    }
}

} // namespace
} // namespace scryer
