/*
 * Looks up CreateThread in kernel32 by name once and keeps the result. StartLibraryThread calls it
 * directly and returns null, starting nothing, when the lookup failed.
 */
#include "crash_report/engine/LibraryThread_win.h"

namespace scryer {
namespace {

using CreateThreadRoutine = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                                            LPDWORD);

CreateThreadRoutine SystemCreateThread()
{
    static const auto routine = reinterpret_cast<CreateThreadRoutine>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateThread")));
    return routine;
}

} // namespace

HANDLE StartLibraryThread(LPTHREAD_START_ROUTINE routine, void* parameter, bool suspended)
{
    CreateThreadRoutine create = SystemCreateThread();
    // A thread started suspended runs only once the caller resumes it.
    return create ? create(nullptr, 0, routine, parameter, suspended ? CREATE_SUSPENDED : 0, nullptr) : nullptr;
}

} // namespace scryer
