// Starting a delivery: inline, or on a background thread of its own that holds a copy of every
// value the delivery needs, so that it outlives the exception that made the report.
#pragma once

#include "crash_report/delivery/ReportDelivery.h"

#include <functional>
#include <memory>

namespace scryer {

// The processing's part around a background delivery.
struct SendThreadJob {
    std::function<void()> enterLock, leaveLock; // the processing lock
    // After the delivery (its screenshot already deleted), still under the lock: the automatic-crash
    // rule (AutoCrash.h), free the last call-stack list, end (or restart) the program when the user
    // chose it.
    std::function<void()> afterSend;
};

// What a background delivery owns: the options it reads (the working options, which live as long
// as the process) and its own copy of the report's values.
struct TSendThread {
    const TScryerModuleOptions* options = nullptr;
    DeliveryInput input;
    SendThreadJob job;

    // The thread's work: under the processing lock (left whatever happens), the delivery, then the
    // processing's part. Nothing escapes.
    void Execute();
};

// With `inProcessingThread` and SendOption::InBackground the delivery runs on a new thread at the
// highest priority and the caller goes on at once; otherwise it runs inline (its result is
// returned; a background start answers true). A thread that cannot be made delivers inline.
bool StartSendReport(const TScryerModuleOptions& options, const DeliveryInput& input, bool inProcessingThread,
                     const SendThreadJob& job);

} // namespace scryer
