// What the exception processing shares with the dialogs, the events, the delivery and the freeze
// detector while one exception is processed (one at a time per process, under the main lock).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace scryer {

class TScryerModuleOptions;

// ProcessingStage values, in the order the processing passes them.
enum ProcessingStageMark : int32_t {
    kStageStart = 1,
    kStageModuleOptions = 101,
    kStageGivenOptions = 102,
    kStageMainOptions = 103,
    kStageDevelopment = 104,
    kStageFilters = 2,
    kStageFilterMatch = 201,
    kStageHandling = 3,
    kStageCallStacks = 4,
    kStageSuspend = 5,
    kStageLists = 6,
    kStageReport = 7,
    kStageReportText = 702,
    kStageEventRecord = 703,
    kStageDuplicate = 704,
    kStageFailureReset = 705,
    kStageEnvironment = 706,
    kStageScreenshot = 8,
    kStageCount = 9,
    kStageMessage = 10,
    kStageDialogStyle = 11,
    kStageBeforeDialog = 12,
    kStageDialog = 13,
    kStageAfterDialog = 14,
    kStageLog = 15,
    kStageSend = 16,
    kStageResume = 17,
    kStageEnd = 18,
};

struct ProcessingState {
    bool DialogPainted = false;
    uint8_t CurrentDialogStyle = 0;
    bool SendReportChosen = false;
    bool AttachScreenshot = false;
    bool CopyReportToClipboard = false;
    bool DialogReshown = false;
    bool ReportIsDuplicate = false;
    int32_t ProcessedExceptionCount = 0;
    bool ContinueProcessing = true;
    double ExceptionTime = 0; // local date and time, days since 1899-12-30
    std::string CustomErrorMessage;
    std::string ExceptionIdText;
    std::string ReportText;
    std::string LastHtmlPage;
    std::string LastExceptionMessage;
    std::vector<std::string> CustomData;
    // The options the running processing chose (its working copy); null between processings.
    TScryerModuleOptions* WorkingOptions = nullptr;
};

ProcessingState& CurrentProcessing();

// The stage the running processing is in (0 none); read by the internal-failure report.
std::atomic<int32_t>& ProcessingStage();
// The address of the last exception processed (the unhandled-exception hook skips it).
std::atomic<uint32_t>& LastDispatchAddress();

// True from the start of a dispatch to its end, on any thread: the freeze detector pauses then.
bool DispatchInProgress();
void SetDispatchInProgress(bool running);

// The freeze detector's thread: its exceptions are reported under the main thread's id.
void SetFreezeThreadId(uint32_t threadId);
uint32_t FreezeThreadId();

} // namespace scryer
