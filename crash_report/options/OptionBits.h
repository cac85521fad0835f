// The bits of the options' flag fields: one scoped enum per field, and OptionSet, the typed value
// such a field holds. Code asks a set for a named bit (`options.SendOptions().Has(SendOption::
// Screenshot)`); the stored value, of the field's width, is reached only through FromBits/Bits by
// the stream and by module data.
//
// ShownFields (one bit per report-header row) keeps its own set beside the field table.
// BuildOptions is carried as a byte: the running library reads none of its bits.
#pragma once

#include <cstdint>
#include <type_traits>

namespace scryer {

// ReportSections: what the report and the log hold.
enum class ReportSection : uint8_t {
    CountRepeats = 0x01,          // a repeated report raises the count of the stored one
    AskStepsToReproduce = 0x02,   // the request for the steps to reproduce
    DropLogOfOtherVersion = 0x04, // a log whose last report names another program version is deleted
    ComputerNameInLogName = 0x08,
    ModulesAndProcesses = 0x10, // full module and process tables, and their pages
    AssemblerAndCpu = 0x20,     // assembler and CPU sections, and their pages
};

// SendOptions: what is sent and how.
enum class SendOption : uint16_t {
    ShowProgress = 0x01,
    ResultMessage = 0x02,
    WholeLog = 0x04, // the sent log copy holds every stored report
    XmlCopy = 0x08,
    Screenshot = 0x10,
    ActiveWindowOnly = 0x20, // the screenshot shows the foreground window only
    LastHtmlPage = 0x40,
    InBackground = 0x80,
    DateInFileNames = 0x100,     // "__" and the exception's time before a sent file's extension
    ComputerInFileNames = 0x200, // "__" and the computer name before a sent file's extension
};

// HandlingOptions: how an exception is handled around its report.
enum class HandlingOption : uint16_t {
    SuspendLibraryThreads = 0x01, // the other threads the library tracks wait while it processes
    KeepMainThreadRunning = 0x02, // with SuspendLibraryThreads: not the main thread, and no message pumping
    SuspendSystemThreads = 0x04,
    MainModuleGoverns = 0x08,  // the main module's options and freeze detection apply to this module
    ClipboardOnFailure = 0x10, // a report that could not be sent goes to the clipboard
    KeepUnsentReports = 0x20,
    HandleSafecall = 0x40,           // safecall conversions are reported, and take part in catch prediction
    ProgramHandlesToo = 0x80,        // after the report the program's own handling runs as well
    ReportHandledExceptions = 0x100, // at the end of the program's handler
};

// StackOptions: which stack entries and which threads' stacks a report lists.
enum class StackOption : uint8_t {
    ProcedureEntries = 0x01,
    UnitEntries = 0x02,
    LibraryThreadStacks = 0x04,
    SystemThreadStacks = 0x08,
    OlderLayoutMark = 0x10, // set on every layout below 6000 that is read; no rule reads it
};

// DialogOptions: the dialogs' look and what they offer.
enum class DialogOption : uint16_t {
    SendChecked = 0x0001,       // the dialog writes the send box's final state back
    ScreenshotChecked = 0x0002, // the dialog writes the screenshot box's final state back
    ClipboardShown = 0x0004,
    DetailsShown = 0x0008,
    OpenDetailed = 0x0010,
    TopMost = 0x0020,
    OwnLook = 0x0040,
    SendingOffered = 0x0080,
    ScreenshotOffered = 0x0100,
    HelpShown = 0x0200,
};

// LeakOptions, and the leak tracker's own copy in the module data.
enum class LeakOption : uint8_t {
    TrackingOn = 0x01,
    FoldChildren = 0x02, // blocks an object created go into its leak
    DropKnown = 0x04,    // the class library's known leaks are not reported
    FreeAtShutdown = 0x08,
    ReportErrors = 0x10, // overruns and second frees
};

template <typename E>
concept OptionBit =
    std::is_same_v<E, ReportSection> || std::is_same_v<E, SendOption> || std::is_same_v<E, HandlingOption> ||
    std::is_same_v<E, StackOption> || std::is_same_v<E, DialogOption> || std::is_same_v<E, LeakOption>;

template <OptionBit E> class OptionSet {
public:
    using Stored = std::underlying_type_t<E>;

    constexpr OptionSet() = default;
    constexpr OptionSet(E bit) : bits_(static_cast<Stored>(bit)) {} // a bit is a set of one
    static constexpr OptionSet FromBits(Stored bits)
    {
        OptionSet set;
        set.bits_ = bits;
        return set;
    }

    constexpr Stored Bits() const { return bits_; }
    constexpr bool Has(E bit) const { return (bits_ & static_cast<Stored>(bit)) != 0; }
    constexpr OptionSet With(OptionSet more) const { return FromBits(static_cast<Stored>(bits_ | more.bits_)); }
    constexpr OptionSet Without(OptionSet less) const { return FromBits(static_cast<Stored>(bits_ & ~less.bits_)); }
    constexpr OptionSet With(E bit, bool on) const { return on ? With(bit) : Without(bit); }

    friend constexpr OptionSet operator|(OptionSet a, OptionSet b) { return a.With(b); }
    constexpr bool operator==(const OptionSet&) const = default;

private:
    Stored bits_ = 0;
};

template <OptionBit E> constexpr OptionSet<E> operator|(E a, E b) { return OptionSet<E>(a).With(b); }

using ReportSectionSet = OptionSet<ReportSection>;
using SendOptionSet = OptionSet<SendOption>;
using HandlingOptionSet = OptionSet<HandlingOption>;
using StackOptionSet = OptionSet<StackOption>;
using DialogOptionSet = OptionSet<DialogOption>;
using LeakOptionSet = OptionSet<LeakOption>;

// The defaults of the field table.
constexpr ReportSectionSet kDefaultReportSections = ReportSection::ModulesAndProcesses | ReportSection::AssemblerAndCpu;
constexpr SendOptionSet kDefaultSendOptions =
    SendOption::ShowProgress | SendOption::Screenshot | SendOption::LastHtmlPage;
constexpr HandlingOptionSet kDefaultHandlingOptions =
    HandlingOption::MainModuleGoverns | HandlingOption::ClipboardOnFailure | HandlingOption::HandleSafecall;
constexpr StackOptionSet kDefaultStackOptions = StackOption::ProcedureEntries | StackOption::UnitEntries |
                                                StackOption::LibraryThreadStacks | StackOption::SystemThreadStacks;
constexpr DialogOptionSet kDefaultDialogOptions = DialogOption::SendChecked | DialogOption::ScreenshotChecked |
                                                  DialogOption::ClipboardShown | DialogOption::DetailsShown |
                                                  DialogOption::SendingOffered | DialogOption::ScreenshotOffered;
constexpr LeakOptionSet kDefaultLeakOptions =
    LeakOption::FoldChildren | LeakOption::DropKnown | LeakOption::FreeAtShutdown | LeakOption::ReportErrors;

} // namespace scryer
