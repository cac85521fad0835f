#include "crash_report/engine/DeliveryStage.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/SystemNames.h"
#include "crash_report/base/WindowsVersion.h"
#include "crash_report/delivery/SendThread.h"
#include "crash_report/engine/AutoCrashStage.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/engine/ProcessingEvents.h"
#include "crash_report/engine/ProcessingLock.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/environment/LiveModules.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportFileNames.h"
#include "crash_report/report/TLogFile.h"
#include "crash_report/ui/SendProgress.h"
#include "crash_report/ui/WebOutput.h"

#include <windows.h>

#include <atomic>
#include <memory>

namespace scryer {
namespace {

// The options of the delivery running now, for the sending dialog, which the delivery opens
// without them.
std::atomic<const TScryerModuleOptions*> gSending{nullptr};

class SendingScope {
public:
    explicit SendingScope(const TScryerModuleOptions& options) : previous_(gSending.exchange(&options)) {}
    ~SendingScope() { gSending = previous_; }

private:
    const TScryerModuleOptions* previous_;
};

std::string ModulePath(HMODULE module)
{
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    return length > 0 && length < sizeof path ? std::string(path, length) : std::string();
}

// The log's stored reports for SendOption::WholeLog; the report alone when the log cannot be read.
std::string WholeLog(const std::string& logPath, const std::string& reportText)
{
    try {
        TLogFile log(logPath, true);
        return log.Count() > 0 ? log.Text() : reportText;
    } catch (...) {
        return reportText;
    }
}

// Processing runs in the raising thread itself (not on its worker): the thread's messages must
// keep moving while it sends.
bool InlineProcessing() { return CurrentEventRecord().threadId == GetCurrentThreadId(); }

void BeginProgress(bool centred)
{
    const TScryerModuleOptions* options = gSending;
    if (!options)
        return;
    SendProgressInputs inputs;
    inputs.sendOptions = options->SendOptions();
    inputs.mailDelivery = options->MailDelivery() != 0;
    inputs.webDelivery = options->WebDelivery() != 0;
    inputs.canShowDialogs = CanShowDialogs();
    inputs.inlineProcessing = InlineProcessing();
    inputs.resources = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(RunningModuleHandle()));
    BeginSendProgress(centred, inputs);
}

} // namespace

DeliveryInput DeliveryInputOfProcessing(const TScryerModuleOptions& options)
{
    const ProcessingState& state = CurrentProcessing();
    DeliveryInput input;
    input.reportText = state.ReportText;
    input.files.logPath = options.DefaultLogFileName("");
    input.textToSend =
        options.SendOptions().Has(SendOption::WholeLog) ? WholeLog(input.files.logPath, state.ReportText) : state.ReportText;
    input.files.tempFolder = ReportTempFolder(GetCurrentProcessId(), RunningModuleHandle());
    input.files.computerName = ComputerNameText();
    input.files.exceptionTime = state.ExceptionTime;
    input.files.screenshotToSend = state.AttachScreenshot && options.SendOptions().Has(SendOption::Screenshot);
    input.files.htmlPageHeld = options.SendOptions().Has(SendOption::LastHtmlPage) && !state.LastHtmlPage.empty();
    input.programFile = ModulePath(GetModuleHandleA(nullptr));
    input.htmlPage = state.LastHtmlPage;
    input.pumpMessages = InlineProcessing();
    ExceptionFacts& exception = input.exception;
    exception.appVersion = MainModuleVersion();
    exception.message = state.LastExceptionMessage;
    exception.exceptionId = state.ExceptionIdText;
    exception.osType = WindowsVersionText();
    exception.osBuild = WindowsBuildText();
    const ProcessingEventRecord& record = CurrentEventRecord();
    if (!record.text.empty())
        exception.message = record.text;
    if (const std::type_info* type = ClassOfObject(record.exceptionObject))
        exception.className = ClassNameOf(*type);
    return input;
}

void SendProcessedReport(const TScryerModuleOptions& options, bool background)
{
    // The processing keeps the time of every exception it processes; the one it sends is kept
    // here too (one time per exception, however often it is kept).
    RecordExceptionForAutoCrash(options);
    const DeliveryInput input = DeliveryInputOfProcessing(options);
    if (!background) {
        {
            SendingScope sending(options);
            StartSendReport(options, input, false, SendThreadJob{});
        }
        ApplyAutoCrashRule(options);
        return;
    }
    // The processing's working options end with it: the thread sends with a copy of its own.
    auto copy = std::make_shared<TScryerModuleOptions>();
    copy->Assign(&options);
    auto scope = std::make_shared<std::unique_ptr<SendingScope>>();
    SendThreadJob job;
    job.enterLock = [copy, scope] {
        ProcessingMainLock().lock();
        *scope = std::make_unique<SendingScope>(*copy);
    };
    job.leaveLock = [scope] {
        scope->reset();
        ProcessingMainLock().unlock();
    };
    // The automatic-crash rule and the program's end the user chose wait for the delivery.
    job.afterSend = [copy] {
        ApplyAutoCrashRule(*copy);
        if (!TerminateRequested())
            return;
        if (copy->TerminateAction() == 2)
            CurrentProgramEnd().Restart();
        else
            CurrentProgramEnd().Terminate();
    };
    StartSendReport(*copy, input, true, job);
}

void ConnectReportDelivery()
{
    ProcessingStages stages = CurrentProcessingStages();
    stages.sendReport = SendProcessedReport;
    SetProcessingStages(stages);
    DeliverySeams& seams = DeliveryCollaborators();
    seams.beginProgress = BeginProgress;
    seams.progressWindow = [] { return static_cast<void*>(SendProgressWindow()); };
    seams.endProgress = EndSendProgress;
}

} // namespace scryer
