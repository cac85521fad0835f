/*
 * Runs the procedure on a CreateThread thread through Start, which unpacks the Call record kept on
 * this stack; the unbounded wait keeps that record alive before the handle is closed, and a failed
 * creation runs nothing.
 */
#include "BareThread.h"

#include <windows.h>

namespace {
struct Call {
    void (*procedure)(void*);
    void* argument;
};
DWORD WINAPI Start(void* p)
{
    auto* call = static_cast<Call*>(p);
    call->procedure(call->argument);
    return 0;
}
} // namespace

void RunOnBareThread(void (*procedure)(void*), void* argument)
{
    Call call{procedure, argument};
    HANDLE thread = CreateThread(nullptr, 0, Start, &call, 0, nullptr);
    if (thread == nullptr)
        return;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}
