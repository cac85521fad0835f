#include "middleware_client/ExecuteThreadPlatform.h"

#include <windows.h>

#include <atomic>

namespace orv {

namespace {
std::atomic<DWORD> mainThreadId{0};
} // namespace

ThreadPriorityControl::ThreadPriorityControl()
{
    HANDLE real = nullptr;
    if (DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &real,
                        THREAD_SET_INFORMATION | THREAD_QUERY_INFORMATION, FALSE, 0))
        handle_ = real;
}

ThreadPriorityControl::~ThreadPriorityControl()
{
    if (handle_)
        CloseHandle(handle_);
}

void ThreadPriorityControl::Set(WorkerPriority priority)
{
    recorded_ = priority;
    const int level = priority == WorkerPriority::Lowest   ? THREAD_PRIORITY_LOWEST
                      : priority == WorkerPriority::Higher ? THREAD_PRIORITY_ABOVE_NORMAL
                                                           : THREAD_PRIORITY_NORMAL;
    if (handle_)
        SetThreadPriority(handle_, level);
}

WorkerPriority ThreadPriorityControl::Get() const
{
    if (!handle_)
        return recorded_;
    const int level = GetThreadPriority(handle_);
    return level == THREAD_PRIORITY_LOWEST         ? WorkerPriority::Lowest
           : level == THREAD_PRIORITY_ABOVE_NORMAL ? WorkerPriority::Higher
                                                   : WorkerPriority::Normal;
}

void RememberMainThread()
{
    DWORD none = 0;
    mainThreadId.compare_exchange_strong(none, GetCurrentThreadId());
}

void PostMainThreadMessage(uint32_t message)
{
    if (const DWORD id = mainThreadId.load())
        PostThreadMessageA(id, message, 0, 0);
}

} // namespace orv
