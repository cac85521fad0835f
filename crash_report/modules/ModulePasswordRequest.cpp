/*
 * Builds the password request for a module's data, which asks the module's exported password event
 * first and then, only for a module other than the running one, this module's own subscribers. A
 * shared counter in the returned callable means each asker is asked at most once over all calls
 * and copies. Subscribers, dialog runner and exception record live in one mutex-guarded static.
 * ModulePasswordRequest copies them under that lock, so later Set calls change only requests built
 * afterwards.
 */
#include "crash_report/modules/ModulePasswordRequest.h"

#include "crash_report/base/ModuleHandle.h"
#include "crash_report/modules/ModulePasswordEvent.h"

#include <iterator>
#include <memory>
#include <mutex>

namespace scryer {

namespace {

struct Places {
    std::mutex lock;
    PasswordAsker ownSubscribers;
    DialogThreadRunner runner;
    const void* exceptionRecord = nullptr;
};

Places& Registered()
{
    static Places places;
    return places;
}

void RunAtOnce(const std::function<void()>& step) { step(); }

} // namespace

PasswordRequest SequentialPasswordRequest(PasswordAskers askers)
{
    // Shared by every copy of the returned callable. For example, if the first call gets an answer
    // from the module event, the count stands at 1. The next call then starts with the
    // subscribers, and once the count reaches 2 every call returns nullopt.
    auto asked = std::make_shared<int>(0);
    return [askers = std::move(askers), asked](const TScryerModuleInfo& record) -> std::optional<std::string> {
        // A null slot, used when the module is the running one, is skipped by the loop just like
        // an empty std::function.
        const PasswordAsker* order[] = {&askers.moduleEvent, askers.thisModule ? nullptr : &askers.ownSubscribers};
        const DialogThreadRunner& run = askers.runInDialogThread ? askers.runInDialogThread : RunAtOnce;
        // An asker without an answer hands on to the next one at once.
        while (*asked < int(std::size(order))) {
            const PasswordAsker* next = order[(*asked)++];
            if (!next || !*next)
                continue;
            std::optional<std::string> answer;
            try {
                // `answer` is captured by reference, so the runner must have run the step before
                // it returns.
                run([&] { answer = (*next)(record); });
            } catch (...) { // a subscriber's failure leaves the data locked, never the loading
                answer.reset();
            }
            if (answer) {
                // Over-long answers are cut to kMaxPasswordLength rather than rejected.
                if (answer->size() > kMaxPasswordLength)
                    answer->resize(kMaxPasswordLength);
                return answer;
            }
        }
        return std::nullopt;
    };
}

PasswordRequest ModulePasswordRequest(uint32_t handle)
{
    Places& places = Registered();
    std::lock_guard<std::mutex> hold(places.lock);
    // Read under the lock and captured by value, so the asker keeps the record that was set when
    // the request was built.
    const void* exceptionRecord = places.exceptionRecord;
    return SequentialPasswordRequest({[handle, exceptionRecord](const TScryerModuleInfo& record) {
                                          return AskModulePasswordEvent(handle, record.password, exceptionRecord);
                                      },
                                      places.ownSubscribers, handle == RunningModuleHandle(), places.runner});
}

void SetOwnPasswordSubscribers(PasswordAsker subscribers)
{
    std::lock_guard<std::mutex> hold(Registered().lock);
    Registered().ownSubscribers = std::move(subscribers);
}

void SetDialogThreadRunner(DialogThreadRunner runner)
{
    std::lock_guard<std::mutex> hold(Registered().lock);
    Registered().runner = std::move(runner);
}

void SetPasswordExceptionRecord(const void* record)
{
    std::lock_guard<std::mutex> hold(Registered().lock);
    Registered().exceptionRecord = record;
}

} // namespace scryer
