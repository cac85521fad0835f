// The central processing of one exception, over what its host tells of the process.
#include "crash_report/engine/ProcessException.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/Clipboard.h"
#include "crash_report/base/EnvironmentText.h"
#include "crash_report/base/InternalError.h"
#include "crash_report/base/LibraryWarning.h"
#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/SehGuard.h"
#include "crash_report/base/ThreadBlock.h"
#include "crash_report/capture/LastException.h"
#include "crash_report/capture/LocateAddress.h"
#include "crash_report/capture/ThreadStackCopy.h"
#include "crash_report/capture/ThreadTracking.h"
#include "crash_report/delivery/CustomActionEnvironment.h"
#include "crash_report/engine/AutoCrashStage.h"
#include "crash_report/engine/HandlingSwitch.h"
#include "crash_report/engine/ProcessingEvents.h"
#include "crash_report/engine/ProcessingHost.h"
#include "crash_report/engine/ProcessingReportParts.h"
#include "crash_report/engine/ProcessingRules.h"
#include "crash_report/engine/ProcessingStages.h"
#include "crash_report/engine/ProcessingState.h"
#include "crash_report/engine/TActiveXException.h"
#include "crash_report/options/ClassChain.h"
#include "crash_report/options/FindMatchingFilter.h"
#include "crash_report/options/ReportFields.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ProcessMemory.h"
#include "crash_report/report/ReportText.h"
#include "crash_report/report/ReportTextStore.h"
#include "crash_report/report/ReportThreadList.h"
#include "crash_report/report/ThreadPriority.h"
#include "crash_report/ui/ReportGroups.h"
#include "holm/server/common/runtime/orvDates.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace scryer {
namespace {

// The dialog style that counts as the detailed dialog; ShowDialogs reports it so that the
// steps-to-reproduce stage runs afterwards.
constexpr uint8_t kDetailedDialog = 3;
// The most times ShowDialogs shows the dialog for one exception: shows 0 to 7 run, and at the
// eighth count the style is forced to 0.
constexpr int kMaxDialogShows = 8;

// Names code addresses of the assembler listing from the modules' debug data.
class ScanAsmLocator : public IAsmLocator {
public:
    // Holds a reference to the processing's scan context, so it must not outlive scan_;
    // BuildReport uses it only while scan_ is still set.
    explicit ScanAsmLocator(StackScanContext& context) : context_(context) {}
    // Looks the address up as one entry and copies its naming fields. A kind of 0 means nothing
    // was found, and out still gets the empty entry's fields.
    bool Locate(uint32_t va, AsmLocation& out) const override
    {
        StackEntry entry;
        LocateAddress(context_, va, 0, entry, false, 1);
        out.kind = entry.kind;
        out.unit = entry.unit;
        out.className = entry.className;
        out.procedure = entry.procedure;
        out.line = entry.line;
        out.offset = entry.offset;
        return entry.kind != 0;
    }
    // Treats the address as an object and names its class; false when ClassOfObject finds no type
    // there.
    bool ObjectClassName(uint32_t va, std::string& name) const override
    {
        const std::type_info* type = ClassOfObject(reinterpret_cast<const void*>(uintptr_t(va)));
        if (!type)
            return false;
        name = ClassNameOf(*type);
        return true;
    }

private:
    StackScanContext& context_;
};

// Splits on line feeds, drops a trailing carriage return and skips blank lines: A, CR LF, CR LF, B
// gives the two lines A and B.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// Appends a new copy of each entry, so the destination owns its own entries and the source is left
// as it was.
void CopyEntries(const TScryerStackList& from, TScryerStackList& to)
{
    for (size_t i = 0; i < from.Count(); ++i)
        to.Add(std::make_unique<StackEntry>(*from.Items(i)));
}

// One object per exception. The constructor only stores the arguments and the shared processing
// state, Run does all the work, and the members carry each step's results to the next (options,
// threads, stacks, lists, report).
class Processing {
public:
    Processing(IProcessingHost& host, const void* object, uint32_t address, bool language, uint8_t mode,
               uint32_t module, uint8_t outputKind, TExceptNotifyParams& params)
        : host_(host), object_(object), address_(address), language_(language), mode_(mode), module_(module),
          outputKind_(outputKind), params_(params), state_(CurrentProcessing())
    {
    }

    // Anything Steps throws or faults on is reported as an internal failure naming the stage
    // reached. The clean-up after it runs in every case, and result_ keeps what Steps had set, or
    // kNotHandled if it set nothing.
    uint8_t Run()
    {
        ThreadBlock* block = CurrentThreadBlock();
        GuardFault fault;
        const GuardResult guarded = Guarded(
            [&] {
                try {
                    Steps(block);
                } catch (...) {
                    // Reported while the exception is current, so its class and message are named.
                    ReportInternalError(StageText(ProcessingStage()));
                }
            },
            &fault);
        if (guarded == GuardResult::Fault)
            ReportInternalError(StageText(ProcessingStage()), fault);
        // Threads held by HoldHandledThreads must run again even when Steps stopped early.
        // WorkingOptions is cleared because working_ dies with this object.
        host_.ReleaseThreads();
        state_.WorkingOptions = nullptr;
        block->SuspendedByLibrary = false;
        ProcessingStage() = 0;
        return result_;
    }

private:
    void Stage(int32_t stage) { ProcessingStage() = stage; }
    bool CanShowDialogs() const { return !console_ && !web_; }

    // The order is fixed: options before filters, filters before the handling choice, stacks
    // before the report, the report before events and output, and the program's end last. Each
    // step sets its stage first, so a failure report names it.
    void Steps(ThreadBlock* block)
    {
        Stage(kStageStart);
        state_.ExceptionTime = orv::Now();
        block->SuspendedByLibrary = true;
        threads_ = std::make_unique<TScryerThreadsList>(host_.TrackedThreads());
        // An address of 0 leaves the last dispatch address as it was and is not adjusted.
        if (address_) {
            LastDispatchAddress() = address_;
            // Only language exceptions move back by 5, and only after the unadjusted value was
            // stored: 0x00401005 is recorded as the last dispatch address, while the processing
            // goes on with 0x00401000.
            if (language_)
                address_ -= 5;
        }
        message_ = ExceptionObjectMessage(object_);
        ProcessingEventRecord& record = CurrentEventRecord();
        record = ProcessingEventRecord{object_, address_, params_.threadId, message_};
        MarkReported();

        memory_ = host_.OpenAddressSpace();
        modules_ = host_.OpenModuleRecords();
        scan_ = std::make_unique<StackScanContext>(StackScanContext{*memory_, *modules_});
        // With no module carrying options, nothing is handled, shown or ended, and result_ stays
        // kNotHandled.
        if (!ChooseOptions())
            return;
        Stage(kStageFilters);
        ApplyFilters();
        SendingState sending = Sending();
        state_.SendReportChosen = SendingWanted(sending);
        Stage(kStageHandling);
        // Handling 0 and 1 can only come from a matching filter. Both skip stacks, report and
        // output and go straight to the end check, 0 as handled and 1 as not handled.
        if (handling_ == 0) {
            result_ = kHandled;
            EndProgramWhenAsked();
            return;
        }
        if (handling_ == 1) {
            result_ = kNotHandled;
            EndProgramWhenAsked();
            return;
        }
        result_ = kHandled;
        Stage(kStageCallStacks);
        BuildCallStacks();
        Stage(kStageSuspend);
        // At the entry point no thread is held.
        if (mode_ != kModeEntryPoint)
            HoldHandledThreads();
        Stage(kStageLists);
        state_.ContinueProcessing = true;
        if (working_->ReportSections().Has(ReportSection::ModulesAndProcesses))
            FillLists();
        Stage(kStageReport);
        BuildReport();
        // Nothing below names addresses: other threads may look up modules again.
        scan_.reset();
        modules_.reset();
        memory_.reset();
        // A web program's report may name the last page it sent.
        if (web_)
            state_.LastHtmlPage = host_.LastHtmlPage();
        // The main window is restored only when MustShowSomething says the output, the dialogs or
        // sending need something shown.
        if (MustShowSomething(OutputKind(outputKind_, web_, console_), CanShowDialogs(), SendingWanted(Sending()),
                              working_->SendOptions(), working_->DialogStyle()))
            host_.RestoreMainWindow();
        // The event's handlers may clear ContinueProcessing; then nothing is presented and the
        // exception goes back as not handled.
        RaiseExceptionNotifyEvent(CurrentEventRecord(), params_.handled, state_.ContinueProcessing);
        Stage(kStageScreenshot);
        if (!state_.ContinueProcessing)
            result_ = kNotHandled;
        else
            Present();
        host_.ReleaseThreads();
        Stage(kStageResume);
        // A filter's action 1 or 2 becomes the terminate request unless one is already pending;
        // EndProgramWhenAsked acts on it below.
        if (!TerminateRequested() && handling_ == 2 && (action_ == 1 || action_ == 2))
            SetTerminateRequest(action_);
        // This option lets the program's own handler run as well, whatever the steps decided.
        if (working_->HandlingOptions().Has(HandlingOption::ProgramHandlesToo))
            result_ = kNotHandled;
        EndProgramWhenAsked();
    }

    // Flags the raising thread as reported in the host's live list, under its write lock. Nothing
    // happens when the host tracks no threads or the thread is not listed.
    void MarkReported()
    {
        TScryerThreadsList* tracked = host_.TrackedThreads();
        if (!tracked)
            return;
        TScryerThreadsList& threads = *tracked;
        ThreadsListWriteLock lock(threads);
        const int index = threads.IndexOfThreadId(params_.threadId);
        if (index >= 0)
            threads.Items(size_t(index))->reported = 1;
    }

    // False when no candidate module carries options. Otherwise working_ is a new options object
    // named after the chosen module's file and assigned from its options, and it is what the rest
    // of the processing reads.
    bool ChooseOptions()
    {
        // Every record has options; only a module with an options block has options of its own.
        auto withOptions = [this](uint32_t handle) -> TScryerModuleInfo* {
            TScryerModuleInfo* record = handle && host_.CarriesOptions(handle) ? modules_->Record(handle) : nullptr;
            return record && record->options ? record : nullptr;
        };
        const uint32_t mainHandle = host_.MainModule();
        Stage(kStageModuleOptions);
        // Candidates in order: the module holding the exception address, the module the caller
        // named, the main module, then the module running this code. The first that has options
        // wins.
        TScryerModuleInfo* chosen = withOptions(memory_->ModuleAt(address_));
        if (!chosen) {
            Stage(kStageGivenOptions);
            chosen = withOptions(module_);
        }
        if (!chosen) {
            Stage(kStageMainOptions);
            chosen = withOptions(mainHandle);
        }
        // The running module is the last resort and has no stage of its own.
        if (!chosen)
            chosen = withOptions(RunningModuleHandle());
        if (!chosen)
            return false;
        // A chosen module can defer to the main module, but only when that module has options.
        if (chosen->options->HandlingOptions().Has(HandlingOption::MainModuleGoverns))
            if (TScryerModuleInfo* main = withOptions(mainHandle))
                chosen = main;
        working_ = std::make_unique<TScryerModuleOptions>(chosen->fileName);
        working_->Assign(chosen->options.get());
        // Steps to reproduce start empty for each exception.
        working_->SetStepsToReproduce("");
        state_.WorkingOptions = working_.get();
        Stage(kStageDevelopment); // no development environment hosts these modules
        console_ = host_.ConsoleProgram();
        web_ = host_.WebProgram();
        return true;
    }

    void ApplyFilters()
    {
        state_.CustomErrorMessage.clear();
        handling_ = 2;
        action_ = 0;
        state_.CurrentDialogStyle = working_->DialogStyle();
        // Without a match the defaults hold: handling 2 (full processing), action 0 and the
        // options' dialog style. At the entry point, or with filters off, no filter is tried.
        if (mode_ == kModeEntryPoint || !working_->UseFilters())
            return;
        Stage(kStageFilterMatch);
        FilterSubject subject;
        subject.handled = params_.handled;
        // An ActiveX exception carries its class chain as text, one name per line, so it is
        // matched by name only.
        if (HasAncestorNamed(object_, "TActiveXException")) {
            subject.textOnly = true;
            subject.classNames = SplitLines(static_cast<const TActiveXException*>(object_)->ClassNames());
        } else if (const std::type_info* type = ClassOfObject(object_)) {
            subject.classNames = ClassNameChain(*type);
        }
        // A negative index means no filter matched, and the defaults stay.
        const int index = FindMatchingFilter(*working_, subject);
        if (index < 0)
            return;
        const TScryerExceptionFilter& filter = working_->Filters().Item(index);
        handling_ = FilterHandling(filter.HandlingChoice);
        action_ = FilterAction(filter.Action);
        state_.CurrentDialogStyle = FilterDialogStyle(filter.DialogChoice, working_->DialogStyle());
        // Keeps Present from putting the options' style back over the filter's dialog style.
        filterChoseStyle_ = true;
        if (!filter.MessageText.empty())
            state_.CustomErrorMessage = ExpandEnvironmentText(filter.MessageText);
    }

    // A snapshot of what sending depends on. It is rebuilt each time because the dialogs and
    // events may change the shared state in between.
    SendingState Sending() const
    {
        SendingState sending;
        sending.mailDelivery = working_->MailDelivery();
        sending.webDelivery = working_->WebDelivery();
        sending.dialogStyle = working_->DialogStyle();
        sending.reportIsDuplicate = state_.ReportIsDuplicate;
        sending.sendReportChosen = state_.SendReportChosen;
        return sending;
    }

    // Looks a thread up in the list built at the start, not in the host's live list; null when it
    // is absent.
    const TScryerThreadRecord* RecordOf(uint32_t threadId) const
    {
        const int index = threads_->IndexOfThreadId(threadId);
        return index >= 0 ? threads_->Items(size_t(index)) : nullptr;
    }

    // The raising thread's stack comes from the first source present: a stack list the caller
    // gave, a saved copy of the stack at the raise, or the live stack from the saved pointer to
    // the stack's top. The exception ID is built before the raising thread's record entries and
    // the other threads are added, so only the entries found up to that point reach it.
    void BuildCallStacks()
    {
        if (params_.stackList) {
            CopyEntries(*params_.stackList, stack_);
        } else if (params_.raiseSnapshot) {
            // The saved bytes are scanned in place: start is the copy's own buffer, not the
            // thread's stack.
            const RawStackCopy& copy = *params_.raiseSnapshot;
            StackScanParameters parameters;
            parameters.raiseAddress = copy.raiseAddress;
            parameters.start = uint32_t(reinterpret_cast<uintptr_t>(copy.bytes.data()));
            // The top is the last byte, inclusive: a 4096-byte copy at 0x00500000 gives a top of
            // 0x00500FFF.
            parameters.top = parameters.start + uint32_t(copy.bytes.size()) - 1;
            parameters.threadId = params_.threadId;
            ScanStackForReturns(*scan_, stack_, parameters);
        } else if (params_.stackPointer && params_.stackTop > params_.stackPointer) {
            // The raising thread waits for this processing: its stack above the wait stays as it is.
            StackScanParameters parameters;
            parameters.raiseAddress = address_;
            parameters.start = params_.stackPointer;
            // The scan ends at the last byte below the stack's top, capped at kMaxStackScanBytes.
            // With the pointer at 0x0012E000 and the top at 0x00130000 it ends at 0x0012FFFF,
            // unless the cap is smaller than 0x2000.
            parameters.top = std::min(params_.stackTop - 1, params_.stackPointer + kMaxStackScanBytes - 1);
            parameters.threadId = params_.threadId;
            ScanStackForReturns(*scan_, stack_, parameters);
        }
        state_.ExceptionIdText = ExceptionId(IdInputs());
        if (const TScryerThreadRecord* raising = RecordOf(params_.threadId))
            AddCallingThreadStack(*scan_, *raising, stack_);
        AddOtherThreads();
    }

    ExceptionIdInputs IdInputs()
    {
        ExceptionIdInputs inputs;
        if (TScryerModuleInfo* main = modules_->Record(host_.MainModule())) {
            inputs.mainModuleFile = main->fileName;
            inputs.mainModuleDescription = main->description;
        }
        if (TScryerModuleInfo* module = modules_->Record(memory_->ModuleAt(address_))) {
            inputs.exceptionModuleFile = module->fileName;
            inputs.exceptionModuleDescription = module->description;
        }
        if (const std::type_info* type = ClassOfObject(object_))
            inputs.className = ClassNameOf(*type);
        for (size_t i = 0; i < stack_.Count(); ++i) {
            const StackEntry* entry = stack_.Items(i);
            // Only kind 4 entries of the raising thread in stack part 1 count as frames for the
            // ID.
            if (entry->kind == 4 && entry->threadId == params_.threadId && entry->stackPart == 1)
                inputs.frames.push_back({entry->unit, entry->className, entry->procedure, entry->offset});
        }
        return inputs;
    }

    // The tracked threads other than this one and the raising one.
    std::vector<const TScryerThreadRecord*> OtherThreads() const
    {
        const uint32_t current = host_.CurrentThreadId();
        std::vector<const TScryerThreadRecord*> others;
        for (size_t i = 0; i < threads_->Count(); ++i) {
            const TScryerThreadRecord* record = threads_->Items(i);
            if (record->threadId != current && record->threadId != params_.threadId)
                others.push_back(record);
        }
        return others;
    }

    // Every other thread the report shows: copied while suspended (buffers made first), scanned after.
    void AddOtherThreads()
    {
        // Library threads are shown under the library-threads option, all others under the
        // system-threads option.
        const StackOptionSet stackOptions = working_->StackOptions();
        const uint32_t mainThread = host_.MainThreadId();
        std::vector<const TScryerThreadRecord*> shown;
        for (const TScryerThreadRecord* record : OtherThreads())
            if (IsLibraryThread(*record, mainThread) ? stackOptions.Has(StackOption::LibraryThreadStacks)
                                                     : stackOptions.Has(StackOption::SystemThreadStacks))
                shown.push_back(record);
        std::vector<ThreadStackCopy> copies(shown.size());
        for (ThreadStackCopy& copy : copies)
            PrepareThreadStackCopy(copy);
        for (size_t i = 0; i < shown.size(); ++i)
            host_.CopyThreadStack(*shown[i], copies[i]);
        for (size_t i = 0; i < shown.size(); ++i) {
            // A copy missing its length, its instruction pointer or its stack pointer is not
            // scanned, but the thread still gets its record entries.
            if (copies[i].length && copies[i].eip && copies[i].esp)
                ScanThreadStackCopy(*scan_, copies[i], stack_, true);
            AddCallingThreadStack(*scan_, *shown[i], stack_);
        }
    }

    // Collects the live handles of the threads to hold and gives them to the host in one call.
    // Non-library threads are held under SuspendSystemThreads; library threads are held under
    // SuspendLibraryThreads, except the main thread when KeepMainThreadRunning is set.
    void HoldHandledThreads()
    {
        const HandlingOptionSet handling = working_->HandlingOptions();
        const uint32_t mainThread = host_.MainThreadId();
        std::vector<uint32_t> held;
        for (const TScryerThreadRecord* record : OtherThreads()) {
            const bool hold = !IsLibraryThread(*record, mainThread)
                                  ? handling.Has(HandlingOption::SuspendSystemThreads)
                                  : handling.Has(HandlingOption::SuspendLibraryThreads) &&
                                        (!IsMainThreadRecord(*record, mainThread) ||
                                         !handling.Has(HandlingOption::KeepMainThreadRunning));
            if (hold)
                held.push_back(record->LiveHandle());
        }
        // The host is called only when there is at least one thread to hold.
        if (!held.empty())
            host_.HoldThreads(held);
    }

    // Sets listsFilled_, so the report and its parts carry the module and process lists only when
    // they were filled.
    void FillLists()
    {
        host_.FillLists(moduleList_, processList_);
        listsFilled_ = true;
    }

    void BuildReport()
    {
        EnvironmentInputs inputs;
        inputs.exceptionTime = state_.ExceptionTime;
        inputs.exceptionAddress = address_;
        inputs.validObject = IsValidObject(object_);
        inputs.baseException = HasAncestorNamed(object_, "exception");
        if (const std::type_info* type = ClassOfObject(object_))
            inputs.className = ClassNameOf(*type);
        // A filter's message, else the text the program asked the report to show, else the exception's.
        inputs.message = !state_.CustomErrorMessage.empty() ? state_.CustomErrorMessage : ReportMessageText(message_);
        // The host reads the record and the context: whether this was an access violation, its
        // kind and data address, and the registers at the exception.
        const ExceptionFacts facts = host_.ReadException(params_.record, params_.context);
        inputs.accessViolation = facts.accessViolation;
        inputs.accessKind = facts.accessKind;
        inputs.dataAddress = facts.dataAddress;
        inputs.controlClass = params_.focusedClass;
        inputs.controlText = params_.focusedText;
        inputs.mainModule = RunningModuleHandle();
        inputs.startTime = host_.StartTime();
        inputs.exceptionModule = modules_->Record(memory_->ModuleAt(address_));
        inputs.modules = listsFilled_ ? &moduleList_ : nullptr;
        ReportInputs report;
        report.environment = host_.Environment(inputs);
        report.exceptionId = state_.ExceptionIdText;
        report.stack = &stack_;
        if (listsFilled_) {
            report.modules = &moduleList_;
            report.processes = &processList_;
        }
        report.threads = ReportThreadsOf(*threads_, host_.MainThreadId(), params_.threadId, ReadThreadPriority);
        report.exceptionAddress = address_;
        report.context = facts.registers;
        report.stackPointer = params_.stackPointer;
        Stage(kStageReportText);
        ProcessMemory memory;
        ScanAsmLocator locator(*scan_);
        // For a console or web program, both the text and the parts get the options built for a
        // program that cannot show dialogs.
        state_.ReportText = BuildReportText(report, ReportOptionsOf(*working_, !CanShowDialogs()), memory, locator);
        parts_.stack = &stack_;
        parts_.modules = report.modules;
        parts_.processes = report.processes;
        parts_.threads = report.threads;
        parts_.options = ReportOptionsOf(*working_, !CanShowDialogs());
        Stage(kStageEventRecord);
        CurrentEventRecord().exceptionObject = object_;
        Stage(kStageDuplicate);
        state_.ReportIsDuplicate = false;
        // Without a duplicate check stage the report never counts as a duplicate.
        if (const auto isDuplicate = CurrentProcessingStages().reportIsDuplicate)
            state_.ReportIsDuplicate = isDuplicate(*working_, state_.ExceptionIdText, true);
        Stage(kStageFailureReset);
        ResetLibraryWarning();
        Stage(kStageEnvironment);
        // What custom actions see: the main and exception modules' names, descriptions and
        // versions when their records exist, plus the message and the report text.
        CustomActionValues values;
        if (TScryerModuleInfo* main = modules_->Record(host_.MainModule())) {
            values.mainModuleName = main->fileName;
            values.mainModuleDescription = main->description;
            values.mainModuleVersion = main->version;
        }
        if (TScryerModuleInfo* module = modules_->Record(memory_->ModuleAt(address_))) {
            values.exceptionModuleName = module->fileName;
            values.exceptionModuleDescription = module->description;
            values.exceptionModuleVersion = module->version;
        }
        values.message = message_;
        values.report = state_.ReportText;
        SetCustomActionEnvironment(values);
    }

    // Steps after the events: screenshot, counters, custom data, the output, the log and sending.
    void Present()
    {
        const ProcessingStages& stages = CurrentProcessingStages();
        const bool delivery = working_->MailDelivery() || working_->WebDelivery();
        bool screenshot = false;
        // A screenshot is taken only when some delivery is on and the options ask for one. It is
        // saved only if sending is still wanted after the dialogs, and released either way.
        if (delivery && working_->SendOptions().Has(SendOption::Screenshot))
            screenshot = host_.CaptureScreenshot(working_->SendOptions());
        RecordExceptionForAutoCrash(*working_);
        state_.CustomData.clear();
        RaiseCustomDataEvent(state_.CustomData);
        // Custom data enters the report only when the event supplied lines and the custom data
        // field is shown.
        if (!state_.CustomData.empty() && working_->ShownFields().Has(ReportFieldBit(ReportField::CustomData)))
            AddCustomData();
        Stage(kStageCount);
        ++state_.ProcessedExceptionCount;
        Stage(kStageMessage);
        state_.LastExceptionMessage = message_;
        Stage(kStageDialogStyle);
        if (!filterChoseStyle_)
            state_.CurrentDialogStyle = working_->DialogStyle();
        // The report is in the log before anything is shown: a program ended while its dialog is up
        // (from the task list, by a watchdog) keeps it. What the dialogs add updates it after.
        const bool logged = SaveToLog(stages);
        // Kept to tell whether the dialogs changed the report; only then is the log entry
        // rewritten.
        const std::string loggedReport = logged ? state_.ReportText : std::string();
        const uint8_t output = OutputKind(outputKind_, web_, console_);
        bool detailed = false;
        // Style 0 means no dialog: the before and after events are skipped, and a web program gets
        // an error page holding the exception's message rather than the report.
        if (state_.CurrentDialogStyle != 0) {
            Stage(kStageBeforeDialog);
            ResetLibraryWarning();
            RaiseActionEvent(kActionBeforeShowingError, state_.ContinueProcessing);
            state_.SendReportChosen = delivery;
            state_.AttachScreenshot = working_->SendOptions().Has(SendOption::Screenshot);
            if (state_.ContinueProcessing) {
                Stage(kStageDialog);
                if (output == kOutputConsole)
                    WriteToConsole();
                else if (output == kOutputWeb)
                    WebErrorOutput(state_.ReportText, *working_);
                else
                    detailed = ShowDialogs(stages);
            }
            Stage(kStageAfterDialog);
            RaiseActionEvent(kActionAfterShowingError, state_.ContinueProcessing);
        } else {
            state_.SendReportChosen = delivery;
            state_.AttachScreenshot = working_->SendOptions().Has(SendOption::Screenshot);
            if (output == kOutputWeb)
                WebErrorOutput(message_, *working_);
        }
        // Steps to reproduce are asked for only when ShowDialogs started with the detailed style.
        if (detailed && stages.askStepsToReproduce)
            stages.askStepsToReproduce(*working_);
        // Rebuilt here because the dialogs may have changed the choice to send.
        const bool sending = SendingWanted(Sending());
        if (screenshot && sending)
            host_.SaveScreenshot(working_->SendOptions());
        if (screenshot)
            host_.ReleaseScreenshot();
        Stage(kStageLog);
        if (logged && state_.ReportText != loggedReport && stages.updateReportInLog)
            stages.updateReportInLog(*working_, state_.ReportText);
        if (state_.CopyReportToClipboard)
            CopyTextToClipboard(state_.ReportText);
        Stage(kStageSend);
        // background_ also makes EndProgramWhenAsked skip both the automatic-crash rule and ending
        // the program.
        background_ = sending && working_->SendOptions().Has(SendOption::InBackground);
        if (sending && stages.sendReport)
            stages.sendReport(*working_, background_);
    }

    // True when the report was handed to the log (WriteLog set).
    bool SaveToLog(const ProcessingStages& stages)
    {
        Stage(kStageLog);
        // The other version's log is dropped even when this report is not logged.
        if (working_->ReportSections().Has(ReportSection::DropLogOfOtherVersion) && stages.dropLogOfOtherVersion)
            stages.dropLogOfOtherVersion(*working_);
        if (!working_->WriteLog() || !stages.saveReportToLog)
            return false;
        stages.saveReportToLog(*working_, state_.ReportText);
        return true;
    }

    // The custom data lines ("name=value", or a plain line that is a label alone) as a group of
    // their own after the header's groups.
    void AddCustomData()
    {
        std::vector<std::pair<std::string, std::string>> entries;
        for (const std::string& line : state_.CustomData) {
            // Split at the first '=' only: a=b=c gives the name a and the value b=c.
            const size_t equals = line.find('=');
            if (equals == std::string::npos)
                entries.emplace_back(line, "");
            else
                entries.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
        AddReportListGroup(kReportHeaderGroups, working_->Text(ReportGroupOf(ReportGroup::CustomData).titleText),
                           entries);
        // The report text is taken back from the report store, which now holds the added group.
        state_.ReportText = CurrentReportTexts().reportText;
    }

    void WriteToConsole()
    {
        // Line feeds only: the console's text stream puts each line end back as the system has it
        // (on Windows CR LF; the report's own CR would come out doubled).
        std::string text = state_.ReportText + "\n";
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        // A failed write or flush is reported, and the after-showing event then sees processing as
        // stopped.
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
            ReportFailure(eeShowError, "Console");
            state_.ContinueProcessing = false;
        }
    }

    // The dialog again as long as it asks for it, a bounded number of times. True when the
    // detailed dialog was chosen.
    bool ShowDialogs(const ProcessingStages& stages)
    {
        // Decided from the style before any show, even when no dialog stage exists.
        const bool detailed = state_.CurrentDialogStyle == kDetailedDialog;
        state_.DialogReshown = false;
        if (!stages.showExceptionDialog) {
            state_.CurrentDialogStyle = 0; // no dialog is configured in this module
            return detailed;
        }
        // The dialog stage may leave a non-zero style to be shown again; only style 0 ends the
        // loop.
        for (int shows = 0; state_.CurrentDialogStyle != 0; ++shows) {
            if (shows == kMaxDialogShows) {
                state_.CurrentDialogStyle = 0;
                break;
            }
            if (shows > 0)
                state_.DialogReshown = true;
            bool failed = false;
            const GuardResult shown = Guarded([&] {
                try {
                    stages.showExceptionDialog(*working_);
                } catch (...) {
                    ReportFailure(eeShowError, "GUI"); // names the exception while it is current
                    failed = true;
                }
            });
            // An exception caught inside was reported already; any other guard result is reported
            // here. Either one stops the loop.
            if (shown != GuardResult::Completed && !failed)
                ReportFailure(eeShowError, "GUI");
            if (failed || shown != GuardResult::Completed)
                state_.CurrentDialogStyle = 0;
        }
        return detailed;
    }

    void EndProgramWhenAsked()
    {
        Stage(kStageEnd);
        // A background send applies the automatic-crash rule when it is done.
        if (working_ && !background_)
            ApplyAutoCrashRule(*working_);
        // Nothing ends at the entry point, during a background send, or without a terminate
        // request.
        if (mode_ == kModeEntryPoint || background_ || !TerminateRequested())
            return;
        IProgramEnd& end = CurrentProgramEnd();
        // Terminate action 2 restarts the program; any other value ends it.
        if (working_ && working_->TerminateAction() == 2)
            end.Restart();
        else
            end.Terminate();
    }

    IProcessingHost& host_;
    const void* object_;
    uint32_t address_;
    bool language_;
    uint8_t mode_;
    uint32_t module_;
    uint8_t outputKind_;
    TExceptNotifyParams& params_;
    ProcessingState& state_;
    // Stays kNotHandled when Steps stops before deciding, for example when no options are found.
    uint8_t result_ = kNotHandled;
    // 2 is full processing; a matching filter may set 0 (handled at once) or 1 (not handled at
    // once).
    uint8_t handling_ = 2;
    // A filter's action; Steps turns 1 and 2 into terminate requests.
    uint8_t action_ = 0;
    bool filterChoseStyle_ = false;
    bool console_ = false;
    bool web_ = false;
    bool background_ = false;
    bool listsFilled_ = false;
    std::string message_;
    std::unique_ptr<TScryerModuleOptions> working_;
    std::unique_ptr<TScryerThreadsList> threads_;
    std::unique_ptr<IAddressSpace> memory_;
    std::unique_ptr<IModuleRecords> modules_;
    std::unique_ptr<StackScanContext> scan_;
    TScryerStackList stack_;
    TScryerModulesList moduleList_;
    TScryerProcessesList processList_;
    ProcessingReportParts parts_;
    // Declared after parts_, so it is built after it and ends before it;
    // ProcessingReportPartsScope holds &parts_ for as long as this object lives.
    ProcessingReportPartsScope partsScope_{&parts_};
};

} // namespace

uint8_t ProcessException(IProcessingHost& host, const void* object, uint32_t address, bool language, uint8_t mode,
                         uint32_t module, uint8_t outputKind, TExceptNotifyParams& params)
{
    // Runs on the caller's thread, and everything the processing holds is released when this
    // object goes out of scope.
    Processing processing(host, object, address, language, mode, module, outputKind, params);
    return processing.Run();
}

} // namespace scryer
