/*
 * Implements the processing host for Windows. SystemHost passes most of its questions to the
 * library's own helpers (module data, thread tracking, environment, screenshots) and reads the
 * exception record and context itself as Windows structures. HeldThreads keeps the threads that
 * HoldThreads suspended. Its watchdog thread resumes them after 30 seconds unless ReleaseThreads
 * comes first, and whichever happens first does the resuming.
 */
#include "crash_report/engine/ProcessingHost_win.h"

#include "crash_report/base/ModuleHandle.h"
#include "crash_report/base/ProcessWindows.h"
#include "crash_report/base/ReadableMemory.h"
#include "crash_report/capture/DialogThread.h"
#include "crash_report/capture/LiveStackLookup.h"
#include "crash_report/capture/ThreadTracking.h"
#include "crash_report/engine/LastHtmlPage.h"
#include "crash_report/engine/LibraryState.h"
#include "crash_report/engine/LibraryThread_win.h"
#include "crash_report/environment/LiveModules.h"
#include "crash_report/environment/ProcessesListRefresh.h"
#include "crash_report/modules/ModuleData.h"
#include "crash_report/report/ReportFileNames.h"
#include "crash_report/ui/Screenshot.h"
#include "crash_report/ui/WebOutput.h"

#include <windows.h>

namespace scryer {
namespace {

// Only this many bytes of the context and the record are checked as readable before they are read
// as CONTEXT and EXCEPTION_RECORD.
constexpr size_t kContextBytes = 204;
constexpr size_t kRecordBytes = 80;
// If the processing still holds the threads after 30 seconds, the watchdog lets them run again.
constexpr DWORD kSuspensionWatchdogMs = 30000;

// Threads held for the rest of a processing. A watchdog lets them run again when the processing
// takes too long: one of them may hold a lock the processing needs.
class HeldThreads {
public:
    ~HeldThreads() { ResumeAll(); }
    // Resetting released_ to 0 arms Release. A thread whose SuspendThread fails is not kept and so
    // is never resumed: of three handles with one invalid, two are held.
    void HoldAll(const std::vector<uint32_t>& handles)
    {
        released_ = 0;
        for (uint32_t handle : handles) {
            HANDLE thread = reinterpret_cast<HANDLE>(uintptr_t(handle));
            if (SuspendThread(thread) != DWORD(-1))
                held_.push_back(thread);
        }
        // With nothing held there is no event and no watchdog, and ResumeAll then has nothing to
        // undo.
        if (held_.empty())
            return;
        // The event is manual-reset and starts unsignalled. Signalling it tells the watchdog to
        // stop waiting before the timeout.
        done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        watchdog_ = StartLibraryThread(Watch, this);
    }
    // The order matters. The event is signalled, then the watchdog is joined before the event is
    // closed, so Watch never waits on a closed handle. Only then does Release resume the threads,
    // unless the watchdog already did. The destructor also runs this.
    void ResumeAll()
    {
        if (done_)
            SetEvent(done_);
        if (watchdog_) {
            WaitForSingleObject(watchdog_, INFINITE);
            CloseHandle(watchdog_);
            watchdog_ = nullptr;
        }
        if (done_) {
            CloseHandle(done_);
            done_ = nullptr;
        }
        Release();
        held_.clear();
    }

private:
    static DWORD WINAPI Watch(void* self)
    {
        auto* held = static_cast<HeldThreads*>(self);
        // Only a timeout resumes the threads here. When the event is signalled instead, ResumeAll
        // does the release itself.
        if (WaitForSingleObject(held->done_, kSuspensionWatchdogMs) == WAIT_TIMEOUT)
            held->Release();
        return 0;
    }
    void Release()
    {
        // The atomic swap makes the threads resume once even when the watchdog and ResumeAll race:
        // whichever comes second sees 1 and returns.
        if (InterlockedExchange(&released_, 1) != 0)
            return;
        for (HANDLE thread : held_)
            ResumeThread(thread);
    }

    std::vector<HANDLE> held_;
    HANDLE done_ = nullptr;
    HANDLE watchdog_ = nullptr;
    // It starts at 1 so that Release does nothing before the first HoldAll.
    volatile long released_ = 1;
};

class SystemHost final : public IProcessingHost {
public:
    uint32_t MainModule() override { return uint32_t(uintptr_t(GetModuleHandleA(nullptr))); }
    bool CarriesOptions(uint32_t module) override { return HasModuleData(module); }
    bool ConsoleProgram() override { return IsConsoleProgram(); }
    bool WebProgram() override { return IsWebProgram(); }
    std::string LastHtmlPage() override { return scryer::LastHtmlPage(); }
    double StartTime() override { return Library().StartTime; }
    std::unique_ptr<IAddressSpace> OpenAddressSpace() override { return OpenLiveAddressSpace(); }

    std::unique_ptr<IModuleRecords> OpenModuleRecords() override
    {
        DropChangedLibraryModules();
        return OpenLiveModuleRecords();
    }

    uint32_t CurrentThreadId() override { return GetCurrentThreadId(); }
    uint32_t MainThreadId() override { return scryer::MainThreadId(); }
    TScryerThreadsList* TrackedThreads() override
    {
        return ThreadTrackingActive() ? &scryer::TrackedThreads() : nullptr;
    }

    bool CopyThreadStack(const TScryerThreadRecord& thread, ThreadStackCopy& copy) override
    {
        // The thread record's live handle goes to the copy routine as a pointer-sized value.
        return CopySuspendedThreadStack(reinterpret_cast<void*>(uintptr_t(thread.LiveHandle())), thread.threadId, copy);
    }

    void HoldThreads(const std::vector<uint32_t>& handles) override { held_.HoldAll(handles); }
    void ReleaseThreads() override { held_.ResumeAll(); }

    // A context or record that cannot be read whole is left out.
    ExceptionFacts ReadException(const void* recordBytes, const void* contextBytes) override
    {
        ExceptionFacts facts;
        // An access violation counts only with at least two parameters: the first gives the kind
        // of access, the second the data address.
        if (recordBytes && IsReadable(recordBytes, kRecordBytes)) {
            const auto* record = static_cast<const EXCEPTION_RECORD*>(recordBytes);
            facts.accessViolation =
                record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2;
            if (facts.accessViolation) {
                facts.accessKind = uint32_t(record->ExceptionInformation[0]);
                facts.dataAddress = uint32_t(record->ExceptionInformation[1]);
            }
        }
        if (contextBytes && IsReadable(contextBytes, kContextBytes)) {
            const auto* context = static_cast<const CONTEXT*>(contextBytes);
            // Each register is narrowed to 32 bits for the report.
            facts.registers = ReportRegisters{uint32_t(context->Eax), uint32_t(context->Ebx), uint32_t(context->Ecx),
                                              uint32_t(context->Edx), uint32_t(context->Esi), uint32_t(context->Edi),
                                              uint32_t(context->Esp), uint32_t(context->Eip)};
        }
        return facts;
    }

    EnvironmentValues Environment(const EnvironmentInputs& inputs) override { return CollectEnvironmentValues(inputs); }

    void FillLists(TScryerModulesList& modules, TScryerProcessesList& processes) override
    {
        RefreshModulesList(modules, LiveModuleSource());
        RefreshProcessesList(processes);
    }

    bool CaptureScreenshot(SendOptionSet sendOptions) override
    {
        return scryer::CaptureScreenshot(ScreenshotInputs{sendOptions});
    }

    void SaveScreenshot(SendOptionSet sendOptions) override
    {
        // The file name is built from the send options, the process id and the running module.
        SaveScreenshotPng(ReportScreenshotFile(sendOptions, GetCurrentProcessId(), RunningModuleHandle()));
    }

    void ReleaseScreenshot() override { scryer::ReleaseScreenshot(); }

    void RestoreMainWindow() override
    {
        // This runs on the dialog thread. The restore message times out after one second and gives
        // up on a hung window, so the processing is not blocked by it.
        RunInDialogThread([] {
            HWND window = reinterpret_cast<HWND>(FindProcessMainWindow(GetCurrentProcessId()));
            if (!window)
                return;
            if (IsIconic(window))
                SendMessageTimeoutA(window, WM_SYSCOMMAND, SC_RESTORE, 0, SMTO_ABORTIFHUNG, 1000, nullptr);
            ShowWindow(window, SW_SHOWNORMAL);
            SetForegroundWindow(window);
        });
    }

private:
    HeldThreads held_;
};

} // namespace

// A single SystemHost is made on the first call and shared by every caller. Its HeldThreads
// therefore lasts from HoldThreads to ReleaseThreads.
IProcessingHost& SystemProcessingHost()
{
    static SystemHost host;
    return host;
}

} // namespace scryer
