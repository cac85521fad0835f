/*
 * Runs asynchronous record-set commands on one worker thread per server name and hands each result
 * back on the main thread. QueueTask copies a request into one of kSlots slots under the shared
 * lock and wakes the worker. The worker takes the lowest queued slot, runs ExecCommand with the
 * lock released, then has Deliver call the record set's DoComplete on the main thread through
 * Synchronize. A slot goes from free to queued to running, then to done or cancelled, and the
 * worker frees done and cancelled slots after each command and on idle timeouts. Workers live in a
 * process-wide list with use counts, stopped at process end by an atexit hook.
 */
#include "middleware_client/orvExecuteThread.h"

#include "holm/server/common/recordset/orvRecordset.h"
#include "holm/server/common/dictionary/orvSync.h"
#include "holm/server/common/dictionary/orvintf.h"
#include "middleware_client/ActivityMon.h"
#include "middleware_client/ChangeSubscribers.h"
#include "middleware_client/ExecuteThreadPlatform.h"
#include "middleware_client/orvClient.h"
#include "middleware_client/orvClientTexts.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>

namespace orv {

namespace {

// Kept in Slot::state and changed only while State::lock is held.
enum : uint8_t { kFree = 0, kReserved = 1, kQueued = 2, kRunning = 3, kDone = 4, kCancelled = 5 };

// Owns all one command needs: copied parameters, its own result set, a copy of the tags. Its
// destructor finishes its activity, so a task dropped anywhere, by a freed slot or a throw in
// QueueTask, closes its entry.
struct Task {
    int32_t activity = -1;
    TorvClientRecordset* recordset = nullptr;
    TorvRequestHeader header;
    uint8_t mode = 0;
    std::unique_ptr<TorvRecordset> parameters;
    std::unique_ptr<TorvRecordset> result = std::make_unique<TorvRecordset>();
    std::string server;
    std::string errorText;
    TorvTagBag tags;

    ~Task() { Activities().Finish(activity); }
};

} // namespace

// Shared by the object and the worker's lambda, so a worker detached by Stop keeps its lock, slots
// and flags after the object is gone.
struct TorvExecuteThread::State {
    struct Slot {
        uint8_t state = kFree;
        std::unique_ptr<Task> task;
    };

    explicit State(int64_t idleLookMs) : idleLookMs(idleLookMs) {}

    const int64_t idleLookMs;
    std::mutex lock;
    std::condition_variable wake;
    bool work = false;
    bool stop = false;
    std::array<Slot, kSlots> slots;
    int32_t highest = -1;
    std::atomic<bool> finished{false};
    std::unique_ptr<ThreadPriorityControl> priority; // the worker's, from its start on

    // Under lock.
    void FreeFinished()
    {
        for (Slot& slot : slots)
            if (slot.state == kDone || slot.state == kCancelled) {
                slot.task.reset();
                slot.state = kFree;
            }
    }

    // On the main thread, while the worker waits: only a task still running (not cancelled
    // meanwhile) reaches its record set. It is done before the record set hears of it, so a
    // record set that lets go of the worker from its completion cancels nothing.
    void Deliver(int32_t index)
    {
        Task* task;
        {
            // DoComplete runs after the lock is released, so the record set can call CancelTasks
            // or QueueTask from it without deadlock. task stays valid because only the worker
            // frees slots, and it is waiting on this call.
            std::lock_guard<std::mutex> guard(lock);
            if (slots[index].state != kRunning)
                return;
            slots[index].state = kDone;
            task = slots[index].task.get();
        }
        try {
            task->recordset->DoComplete(task->header, task->errorText, task->result.get());
        } catch (const std::exception& e) {
            IntfMessageBox("Erro", e.what(), IntfBox::Icon::Error);
        }
        Activities().Finish(task->activity);
        PostMainThreadMessage(kDeliveredMessage); // also wakes a loop waiting for messages
    }

    void Run()
    {
        std::unique_lock<std::mutex> guard(lock);
        priority = std::make_unique<ThreadPriorityControl>();
        priority->Set(WorkerPriority::Lowest);
        while (!stop) {
            // The predicate form returns false only when time runs out with neither flag set; with
            // kIdleLookMs of 5000, an idle worker frees finished slots every five seconds.
            if (!wake.wait_for(guard, std::chrono::milliseconds(idleLookMs), [this] { return work || stop; })) {
                FreeFinished();
                continue;
            }
            if (stop)
                break;
            // Cleared before the scan: a task queued during a command is found by the rescan, and
            // one queued after the last scan sets work again so the next wait returns at once.
            work = false;
            for (;;) {
                int32_t index = -1;
                // A stop request ends the scan, leaving queued tasks undelivered.
                for (int32_t i = 0; i < kSlots && !stop; ++i)
                    if (slots[i].state == kQueued) {
                        index = i;
                        break;
                    }
                if (index < 0)
                    break;
                slots[index].state = kRunning;
                Task& task = *slots[index].task;
                // Unlocked for the command so the main thread can queue and cancel meanwhile; task
                // stays valid because QueueTask fills only free slots and only this thread frees
                // them.
                guard.unlock();
                ExecCommand(
                    task.server, &task.tags, task.header,
                    [&task](int32_t percent) {
                        TActivity record;
                        if (Activities().Get(task.activity, record)) {
                            record.progress = percent;
                            Activities().Update(task.activity, record);
                        }
                    },
                    task.errorText, task.result.get(), task.parameters.get(), task.mode);
                try {
                    Synchronize([this, index] { Deliver(index); });
                } catch (...) {
                }
                guard.lock();
                if (slots[index].state == kRunning)
                    slots[index].state = kDone; // delivery failed to run
                FreeFinished();
            }
        }
        // On stop every remaining task is dropped, each finishing its activity; finished is set
        // last, so Stop sees it only after this.
        for (Slot& slot : slots) {
            slot.task.reset();
            slot.state = kFree;
        }
        finished = true;
    }
};

TorvExecuteThread::TorvExecuteThread(std::string server, int64_t idleLookMs)
    : server_(std::move(server)), state_(std::make_shared<State>(idleLookMs))
{
    thread_ = std::thread([state = state_] {
        try {
            state->Run();
        } catch (...) {
            // A throw from Run still sets finished, so Stop need not wait its whole timeout.
            state->finished = true;
        }
    });
}

TorvExecuteThread::~TorvExecuteThread() { Stop(); }

bool TorvExecuteThread::Stop(int64_t waitMs)
{
    if (!thread_.joinable())
        return true;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->stop = true;
        if (state_->priority)
            state_->priority->Set(WorkerPriority::Higher); // so it ends soon even on a busy machine
    }
    state_->wake.notify_all();
    std::shared_ptr<State> state = state_;
    // Serving the main thread meanwhile lets a worker blocked in Synchronize reach its end.
    const bool ended = WaitServingSync([state] { return state->finished.load(); }, waitMs);
    if (ended)
        thread_.join();
    else
        thread_.detach(); // it keeps its state and ends when its command does
    return ended;
}

int32_t TorvExecuteThread::CancelTasks(TorvClientRecordset* recordset)
{
    std::lock_guard<std::mutex> guard(state_->lock);
    int32_t cancelled = 0;
    for (State::Slot& slot : state_->slots)
        if (slot.state >= kQueued && slot.state <= kDone && slot.task->recordset == recordset) {
            cancelled += slot.state != kDone; // a done task was delivered already
            slot.state = kCancelled;
        }
    return cancelled;
}

void TorvExecuteThread::QueueTask(const std::string& description, TorvClientRecordset* recordset,
                                  TorvRecordset* parameters, uint8_t mode, const TorvRequestHeader& header,
                                  const TorvTagBag& tags)
{
    // Cancelling first leaves only the record set's latest request to be delivered.
    CancelTasks(recordset);
    auto task = std::make_unique<Task>();
    task->activity = Activities().Start(description);
    task->recordset = recordset;
    task->header = header;
    task->mode = mode;
    if (parameters) {
        task->parameters = std::make_unique<TorvRecordset>();
        task->parameters->CopyFrom(*parameters, false);
        task->parameters->First();
    }
    task->server = server_;
    task->tags.Assign(tags);
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        int32_t index = -1;
        for (int32_t i = 0; i < kSlots; ++i)
            if (state_->slots[i].state == kFree) {
                index = i;
                break;
            }
        if (index < 0)
            throw Exception(texts::NoAsyncSlot); // the task (and its activity) goes with it
        state_->slots[index].state = kQueued;
        state_->slots[index].task = std::move(task);
        state_->highest = std::max(state_->highest, index);
        state_->work = true;
    }
    state_->wake.notify_all();
}

WorkerPriority TorvExecuteThread::Priority()
{
    std::lock_guard<std::mutex> guard(state_->lock);
    // Normal until the worker makes its priority control at the start of Run.
    return state_->priority ? state_->priority->Get() : WorkerPriority::Normal;
}

namespace {

// Made at the first use and never destroyed: the unit end frees the workers while the activity
// list they finish their tasks in still stands.
struct WorkerList {
    std::mutex lock;
    std::map<std::string, std::unique_ptr<TorvExecuteThread>> workers;
};

WorkerList& Workers()
{
    static WorkerList* const list = new WorkerList;
    return *list;
}

void EndAtExit() { EndExecuteUnit(); }

// The unit end runs as the process ends, before the objects it uses go.
void EnsureUnitEnd()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Building these statics before atexit registers EndAtExit makes it run before their
        // destructors, so the unit end still finds them.
        Activities();
        Workers();
        SubscriberCount();
        std::atexit(EndAtExit);
    });
}

} // namespace

TorvExecuteThread& GetExecuteThread(const std::string& server)
{
    EnsureUnitEnd();
    InitMainThreadSync();
    RememberMainThread();
    WorkerList& list = Workers();
    std::lock_guard<std::mutex> guard(list.lock);
    std::unique_ptr<TorvExecuteThread>& worker = list.workers[server];
    if (!worker)
        worker = std::make_unique<TorvExecuteThread>(server);
    ++worker->useCount_;
    return *worker;
}

void ReleaseExecuteThread(const std::string& server)
{
    std::unique_ptr<TorvExecuteThread> stopping;
    {
        WorkerList& list = Workers();
        std::lock_guard<std::mutex> guard(list.lock);
        auto it = list.workers.find(server);
        // An unknown name is ignored; a worker leaves the list only when its count reaches 0.
        if (it == list.workers.end() || --it->second->useCount_ > 0)
            return;
        stopping = std::move(it->second);
        list.workers.erase(it);
    }
    stopping.reset(); // stops outside the list's lock: the wait serves the main thread's calls
}

size_t ExecuteThreadCount()
{
    WorkerList& list = Workers();
    std::lock_guard<std::mutex> guard(list.lock);
    return list.workers.size();
}

bool GuardUnitEnd(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (...) {
        IntfMessageBox("", texts::UnitEndError);
        return false;
    }
}

bool EndExecuteUnit()
{
    return GuardUnitEnd([] {
        std::map<std::string, std::unique_ptr<TorvExecuteThread>> stopping;
        {
            WorkerList& list = Workers();
            std::lock_guard<std::mutex> guard(list.lock);
            // Swapped out under the lock and cleared after it, so each worker's destructor, which
            // stops it and may wait up to 60000 ms, runs without the list's lock.
            stopping.swap(list.workers);
        }
        stopping.clear();
        ClearSubscribers();
    });
}

} // namespace orv
