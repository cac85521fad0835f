#include "crash_report/engine/ExceptionDispatch.h"

#include "crash_report/base/ClassIdentity.h"
#include "crash_report/base/LibraryExceptions.h"
#include "crash_report/base/SehGuard.h"

#include <exception>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace scryer {
namespace {

// Objects an error-code boundary's report marked: a C++ message cannot take the mark itself. An
// object is known by its address and class; the oldest mark goes when the table is full.
struct SafeCallMark {
    const void* object = nullptr;
    const std::type_info* type = nullptr;
};
constexpr size_t kSafeCallMarks = 16;
std::mutex g_marksLock;
SafeCallMark g_marks[kSafeCallMarks];
size_t g_nextMark = 0;

// The caller holds the lock.
SafeCallMark* FindMark(const void* object, const std::type_info* type)
{
    for (SafeCallMark& mark : g_marks)
        if (mark.object == object && mark.type == type)
            return &mark;
    return nullptr;
}

} // namespace

void MarkSafeCallException(const void* object)
{
    const std::type_info* type = IsValidObject(object) ? ClassOfObject(object) : nullptr;
    if (!type)
        return;
    std::lock_guard<std::mutex> hold(g_marksLock);
    if (FindMark(object, type))
        return;
    g_marks[g_nextMark] = {object, type};
    g_nextMark = (g_nextMark + 1) % kSafeCallMarks;
}

void ForgetSafeCallMark(const void* object)
{
    std::lock_guard<std::mutex> hold(g_marksLock);
    for (SafeCallMark& mark : g_marks)
        if (mark.object == object)
            mark = {};
}

std::string ExceptionObjectMessage(const void* object)
{
    std::string message;
    // Exception classes derive from std::exception alone, so the object starts with it.
    if (!IsValidObject(object) || !HasAncestorNamed(object, "exception"))
        return message;
    Guarded([&] { message = static_cast<const std::exception*>(object)->what(); });
    bool marked = false;
    {
        std::lock_guard<std::mutex> hold(g_marksLock);
        marked = FindMark(object, ClassOfObject(object)) != nullptr;
    }
    if (marked && message.find(kSafeCallPrefix) == std::string::npos)
        message = kSafeCallPrefix + message;
    return message;
}

void DispatchLeakToProcessing(const LeakDispatchRequest& request)
{
    // The processing names the class and the message from the object itself.
    std::unique_ptr<orv::Exception> object;
    if (request.className == "EMemoryOverrun")
        object = std::make_unique<EMemoryOverrun>(request.message);
    else if (request.className == "EMultiFree")
        object = std::make_unique<EMultiFree>(request.message);
    else
        object = std::make_unique<EMemoryLeak>(request.message);
    DispatchArguments arguments;
    arguments.object = object.get();
    arguments.address = request.address;
    arguments.stackList = request.stack;
    arguments.module = request.module;
    DispatchException(arguments);
}

} // namespace scryer
