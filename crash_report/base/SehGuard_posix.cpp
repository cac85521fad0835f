// Stand-in for native tests: the fault signals jump back to the guard through sigsetjmp. Only the
// portable callers' behaviour is tested this way; the real guard is the Windows one.
#include "crash_report/base/SehGuard.h"

#include <csetjmp>
#include <csignal>

namespace scryer {
namespace {

thread_local sigjmp_buf* t_resume = nullptr;
thread_local GuardFault t_fault;

void OnFault(int signal, siginfo_t* info, void*)
{
    if (!t_resume) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    t_fault.Code = signal == SIGFPE ? 0xC0000094u : 0xC0000005u;
    t_fault.Address = reinterpret_cast<uintptr_t>(info->si_addr);
    siglongjmp(*t_resume, 1);
}

void InstallHandlers()
{
    static const bool installed = [] {
        struct sigaction action = {};
        action.sa_sigaction = OnFault;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL})
            sigaction(s, &action, nullptr);
        return true;
    }();
    (void)installed;
}

} // namespace

GuardResult RunGuarded(void (*step)(void*), void* arg, GuardFault* fault)
{
    InstallHandlers();
    sigjmp_buf here;
    sigjmp_buf* outer = t_resume;
    if (sigsetjmp(here, 1) != 0) {
        t_resume = outer;
        if (fault)
            *fault = t_fault;
        return GuardResult::Fault;
    }
    t_resume = &here;
    step(arg);
    t_resume = outer;
    return GuardResult::Completed;
}

bool InsideSehGuard() { return t_resume != nullptr; }

} // namespace scryer
