/*
 * Copies another thread's registers and stack while it is suspended. The order matters. The
 * thread's information block is looked up first, while the thread still runs, because that lookup
 * may take locks. The thread is then suspended and its context read. CopyStack runs under
 * RunGuarded, so a faulting read ends the copy and not the process. The thread is resumed on every
 * path after a successful suspend.
 */
#include "crash_report/capture/ThreadStackCopy.h"

#include "crash_report/base/SehGuard.h"

#include <windows.h>

#include <cstring>

namespace scryer {
namespace {

using QueryThread = LONG(__stdcall*)(HANDLE, int, void*, ULONG, ULONG*);

// Filled by query class 0; its size is passed as the buffer length, and only teb is read.
struct ThreadBasics {
    LONG exitStatus;
    void* teb;
    void* process;
    void* thread;
    ULONG_PTR affinity;
    LONG priority, basePriority;
};

// The thread's information block, asked before suspending (the lookup may take the loader lock).
NT_TIB* ThreadTib(HANDLE thread)
{
    // Static, so the lookup of the system function runs once, on the first call.
    static const auto query = reinterpret_cast<QueryThread>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
    ThreadBasics basics = {};
    // A missing function or a nonzero status gives no block.
    if (!query || query(thread, 0, &basics, sizeof basics, nullptr) != 0)
        return nullptr;
    return static_cast<NT_TIB*>(basics.teb);
}

struct CopyStep {
    const NT_TIB* tib;
    uint32_t esp;
    ThreadStackCopy* copy;
};

// While suspended: plain reads of the block and the stack, guarded; no call that locks.
void CopyStack(void* p)
{
    auto* s = static_cast<CopyStep*>(p);
    const auto limit = uint32_t(uintptr_t(s->tib->StackLimit));
    const auto top = uint32_t(uintptr_t(s->tib->StackBase));
    s->copy->stackTop = top;
    // A stack position outside limit..base copies nothing; stackTop is still set and length stays
    // 0.
    if (s->esp < limit || s->esp >= top)
        return;
    // Example: top 0x130000 and esp 0x12F000 give 4096 bytes; a deeper stack is capped at the
    // buffer's size.
    uint32_t length = top - s->esp;
    if (length > s->copy->bytes.size())
        length = uint32_t(s->copy->bytes.size());
    std::memcpy(s->copy->bytes.data(), reinterpret_cast<const void*>(uintptr_t(s->esp)), length);
    s->copy->length = length;
}

} // namespace

bool CopySuspendedThreadStack(void* threadHandle, uint32_t threadId, ThreadStackCopy& copy)
{
    copy.threadId = threadId;
    copy.length = 0;
    // A thread cannot suspend itself, and an empty buffer means the copy was never prepared.
    if (threadId == GetCurrentThreadId() || copy.bytes.empty())
        return false;
    const NT_TIB* tib = ThreadTib(threadHandle);
    if (!tib || SuspendThread(threadHandle) == DWORD(-1))
        return false;
    CONTEXT context = {};
    context.ContextFlags = CONTEXT_CONTROL | CONTEXT_INTEGER;
    if (GetThreadContext(threadHandle, &context)) {
        copy.eip = context.Eip;
        copy.esp = context.Esp;
        copy.ebp = context.Ebp;
        CopyStep step{tib, context.Esp, &copy};
        // A fault during the copy resets the length, so a partial copy is never reported.
        if (RunGuarded(CopyStack, &step) != GuardResult::Completed)
            copy.length = 0;
    }
    // The resume also runs when GetThreadContext fails.
    ResumeThread(threadHandle);
    return copy.length > 0;
}

} // namespace scryer
