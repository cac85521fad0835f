// A structured guard: runs a step so that a hardware fault inside it (access violation, division
// by zero, stack fault, ...) ends the step and returns here, instead of reaching the program.
// C++ exceptions with table-driven unwinding never see such faults, so the library's "any failure
// is caught" places go through this. A faulted step is abandoned where it stood: its local objects
// are not destroyed, so guarded code keeps its resources outside the step or in fixed buffers.
#pragma once

#include <cstdint>
#include <utility>

namespace scryer {

enum class GuardResult {
    Completed,    // the step ran to its end
    Fault,        // a hardware fault ended it
    CppException, // a C++ exception left it (caught here, never passed on)
};

struct GuardFault {
    uint32_t Code = 0;     // the system's exception code (0xC0000005 for an access violation)
    uintptr_t Address = 0; // where it happened
};

// Runs step(arg). fault (optional) receives the fault's code and address. The step must not let
// a C++ exception out (the guard's own frame has no unwind information): Guarded catches them.
GuardResult RunGuarded(void (*step)(void*), void* arg, GuardFault* fault = nullptr);

// True while the calling thread runs inside RunGuarded (a fault handler of the module lets such
// faults go to the guard).
bool InsideSehGuard();

template <class F> GuardResult Guarded(F&& step, GuardFault* fault = nullptr)
{
    struct Call {
        F* step;
        bool threw;
    } call{&step, false};
    const GuardResult result = RunGuarded(
        [](void* p) {
            auto* c = static_cast<Call*>(p);
            try {
                (*c->step)();
            } catch (...) {
                c->threw = true;
            }
        },
        &call, fault);
    if (result == GuardResult::Completed && call.threw)
        return GuardResult::CppException;
    return result;
}

} // namespace scryer
