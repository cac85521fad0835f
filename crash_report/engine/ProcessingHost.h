// What the central processing asks of the process it runs in: the program's module and which
// modules carry options, the threads (the current one, the tracked ones, copying and holding
// them), the exception record's and context's fields, and the system's side of the report (its
// header values, its lists, the screenshot) and of the output (the main window). Everything else
// the processing decides itself, the same on every system. ProcessingHost_win.cpp is this process
// under Windows; tests bring a process of their own.
#pragma once

#include "crash_report/capture/StackScan.h"
#include "crash_report/capture/ThreadStackCopy.h"
#include "crash_report/environment/EnvironmentValues.h"
#include "crash_report/modules/ScryerModulesList.h"
#include "crash_report/modules/ScryerProcessesList.h"
#include "crash_report/modules/ScryerThreadsList.h"
#include "crash_report/options/OptionBits.h"
#include "crash_report/report/CpuSection.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace scryer {

// What the exception's record and context tell the report.
struct ExceptionFacts {
    bool accessViolation = false; // an access violation with its two parameters
    uint32_t accessKind = 0;
    uint32_t dataAddress = 0;
    std::optional<ReportRegisters> registers; // none without a readable context
};

class IProcessingHost {
public:
    virtual ~IProcessingHost() = default;

    // Modules. The program's own module; whether a module carries an options block of its own.
    virtual uint32_t MainModule() = 0;
    virtual bool CarriesOptions(uint32_t module) = 0;
    // The kind of program the library runs in: a console program (for a library: the process has a
    // console), a web program (CGI, WinCGI, ISAPI extension, a web framework's application). Neither
    // of them can show dialogs.
    virtual bool ConsoleProgram() = 0;
    virtual bool WebProgram() = 0;
    // The last page a web program wrote to its client (a CGI program's standard output, an ISAPI
    // extension's WriteClient).
    virtual std::string LastHtmlPage() = 0;
    // When the library started in this module (local date and time, days since 1899-12-30).
    virtual double StartTime() = 0;
    // The memory and the module records the processing names addresses from, until its report is
    // built. Records of modules whose file was replaced are dropped first.
    virtual std::unique_ptr<IAddressSpace> OpenAddressSpace() = 0;
    virtual std::unique_ptr<IModuleRecords> OpenModuleRecords() = 0;

    // Threads. The tracked threads (null when threads are not tracked) are copied at the start.
    virtual uint32_t CurrentThreadId() = 0;
    virtual uint32_t MainThreadId() = 0;
    virtual TScryerThreadsList* TrackedThreads() = 0;
    // Another thread's registers and stack, taken while it stands still (the copy's buffer is made).
    virtual bool CopyThreadStack(const TScryerThreadRecord& thread, ThreadStackCopy& copy) = 0;
    // The threads (live handles) stand still until ReleaseThreads, or until the processing has
    // taken too long: one of them may hold a lock the processing needs.
    virtual void HoldThreads(const std::vector<uint32_t>& handles) = 0;
    virtual void ReleaseThreads() = 0;

    // The exception's record and context as the dispatcher captured them (either may be null or
    // unreadable).
    virtual ExceptionFacts ReadException(const void* record, const void* context) = 0;

    // The system's side of the report and of the output.
    virtual EnvironmentValues Environment(const EnvironmentInputs& inputs) = 0;
    virtual void FillLists(TScryerModulesList& modules, TScryerProcessesList& processes) = 0;
    virtual bool CaptureScreenshot(SendOptionSet sendOptions) = 0;
    // Saved where the delivery attaches it from.
    virtual void SaveScreenshot(SendOptionSet sendOptions) = 0;
    virtual void ReleaseScreenshot() = 0;
    // A minimised main window comes back to the front before anything is shown.
    virtual void RestoreMainWindow() = 0;
};

} // namespace scryer
