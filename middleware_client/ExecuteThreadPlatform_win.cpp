/*
 * Applies worker priorities through a handle of the thread that built the control, and posts
 * messages to the first thread registered as main. GetCurrentThread gives a pseudo-handle that
 * stands for whichever thread uses it, so the constructor duplicates it into a real handle. Other
 * threads can then change this thread's priority through that handle.
 */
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

// What was asked for: Wine does not always report back the level it was given.
WorkerPriority ThreadPriorityControl::Get() const { return recorded_; }

void RememberMainThread()
{
    DWORD none = 0;
    // Only a stored 0 is replaced, so later callers leave the first thread's id in place.
    mainThreadId.compare_exchange_strong(none, GetCurrentThreadId());
}

void PostMainThreadMessage(uint32_t message)
{
    if (const DWORD id = mainThreadId.load())
        PostThreadMessageA(id, message, 0, 0);
}

} // namespace orv
