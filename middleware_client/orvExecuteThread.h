// The asynchronous side of remote execution: one worker thread per server name runs the commands
// of asynchronous client record sets and hands each result back on the main thread.
#pragma once

#include "holm/server/common/streams/orvStreams.h"
#include "holm/server/common/pack/orvpack.h"

#include "middleware_client/ExecuteThreadPlatform.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace orv {

class TorvClientRecordset;
class TorvRecordset;

// Posted to the main thread's queue after each delivered result.
constexpr uint32_t kDeliveredMessage = 6;

class TorvExecuteThread {
public:
    static constexpr int32_t kSlots = 101;
    // How long an idle worker waits before it looks at its slots by itself (freeing finished ones).
    static constexpr int64_t kIdleLookMs = 5000;

    explicit TorvExecuteThread(std::string server, int64_t idleLookMs = kIdleLookMs);
    // Stops the worker (Stop).
    ~TorvExecuteThread();
    TorvExecuteThread(const TorvExecuteThread&) = delete;
    TorvExecuteThread& operator=(const TorvExecuteThread&) = delete;

    const std::string& Server() const { return server_; }
    int32_t UseCount() const { return useCount_; }

    // Cancels the record set's queued, running and done tasks, which will never be delivered;
    // returns how many were cancelled.
    int32_t CancelTasks(TorvClientRecordset* recordset);
    // Cancels the record set's earlier tasks, then queues a copy of the parameters (and tags)
    // in the first free slot; with all 101 taken, raises "Não existe mais espaço para
    // processamento assíncrono".
    void QueueTask(const std::string& description, TorvClientRecordset* recordset, TorvRecordset* parameters,
                   uint8_t mode, const TorvRequestHeader& header, const TorvTagBag& tags);
    // Lowest while it serves, higher once asked to stop.
    WorkerPriority Priority();

    // Asks the worker to end and waits up to waitMs, serving the main thread's calls meanwhile. A
    // worker still inside a command is never suspended: it is left to end on its own. True when
    // it ended within the wait.
    bool Stop(int64_t waitMs = 60000);

private:
    friend TorvExecuteThread& GetExecuteThread(const std::string& server);
    friend void ReleaseExecuteThread(const std::string& server);
    struct State;

    std::string server_;
    int32_t useCount_ = 0;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// The worker of that server name (exact comparison), made at first use; its use count + 1. The
// calling thread becomes the main thread the results are delivered on.
TorvExecuteThread& GetExecuteThread(const std::string& server);
// Use count - 1; at 0 the worker is stopped and freed.
void ReleaseExecuteThread(const std::string& server);
size_t ExecuteThreadCount();

// Unit end (also run as the process ends): every worker stopped and freed, the subscriber table
// emptied. A failure tells the user "Erro desinicializando executor de transaçoes"; false then.
bool EndExecuteUnit();
// Runs one unit-end step, telling the user of its failure as EndExecuteUnit does.
bool GuardUnitEnd(const std::function<void()>& step);

} // namespace orv
