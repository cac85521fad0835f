#include "crash_report/delivery/SendThread.h"

#include "crash_report/base/RunGuardedStep.h"
#include "crash_report/delivery/DeliveryPlatform.h"
#include "crash_report/options/TScryerModuleOptions.h"
#include "crash_report/report/ReportFileNames.h"

#include <filesystem>
#include <system_error>

namespace scryer {

namespace {

class LockHolder {
public:
    explicit LockHolder(const SendThreadJob& job) : job_(job)
    {
        if (job_.enterLock)
            job_.enterLock();
    }
    ~LockHolder()
    {
        if (job_.leaveLock)
            job_.leaveLock();
    }

private:
    const SendThreadJob& job_;
};

// Sends, then deletes the report's screenshot: a later report whose capture fails must not
// carry this one's picture.
bool SendAndDropScreenshot(const TScryerModuleOptions& options, const DeliveryInput& input)
{
    const bool sent = SendReport(options, input);
    std::error_code error;
    ReportFilesContext files = input.files;
    files.sendOptions = options.SendOptions();
    const std::string screenshot = ScreenshotFileName(files);
    if (!screenshot.empty())
        std::filesystem::remove(std::filesystem::path(screenshot), error);
    return sent;
}

} // namespace

void TSendThread::Execute()
{
    LockHolder lock(job);
    try {
        SendAndDropScreenshot(*options, input);
    } catch (...) {
        // The library's internal-failure handling, as for its other guarded stages.
        if (CriticalErrorHook hook = GetCriticalErrorHook())
            hook("SendReport");
    }
    try {
        if (job.afterSend)
            job.afterSend();
    } catch (...) {
    }
}

bool StartSendReport(const TScryerModuleOptions& options, const DeliveryInput& input, bool inProcessingThread,
                     const SendThreadJob& job)
{
    if (inProcessingThread && options.SendOptions().Has(SendOption::InBackground)) {
        auto thread = std::make_shared<TSendThread>();
        thread->options = &options;
        thread->input = input;
        thread->input.pumpMessages = false; // its own thread has no program messages to keep moving
        thread->job = job;
        if (StartDetachedThread([thread] { thread->Execute(); }, true))
            return true;
    }
    return SendAndDropScreenshot(options, input);
}

} // namespace scryer
