/*
 * Runs a module step inside the structured guard. A hardware fault, or a std::exception thrown by
 * the step, becomes a call of the critical-error hook followed by EAbort; with no hook set, it
 * becomes orv::Exception instead. A C++ exception is caught inside the guarded step, carried out
 * as an exception_ptr, and rethrown here to be sorted by type. While the hook runs for a hardware
 * fault, gFault holds that fault's code and address for CurrentGuardedStepFault.
 */
#include "crash_report/base/RunGuardedStep.h"

#include "crash_report/base/LibraryExceptions.h"
#include "crash_report/base/SehGuard.h"

#include "holm/server/common/runtime/orvNumbers.h"

#include <atomic>
#include <exception>

namespace scryer {

namespace {

std::atomic<CriticalErrorHook> gHook{nullptr};
GuardedStepFault gFault; // only while a guarded step's fault is being handled

// Never returns: every path throws. The hook text shows the procedure's address, cut to 32 bits,
// as 8 hex digits.
[[noreturn]] void StepFailed(void (*procedure)(), const char* stepName, const std::string& message)
{
    if (const CriticalErrorHook hook = gHook.load()) {
        hook(std::string(stepName) +
             " (Address: " + orv::IntToHex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(procedure)), 8) + ")");
        throw EAbort("");
    }
    throw orv::Exception("Critical error at: \"" + std::string(stepName) + "\"\r\nError: \"" + message + "\".");
}

} // namespace

void SetCriticalErrorHook(CriticalErrorHook hook) { gHook = hook; }
CriticalErrorHook GetCriticalErrorHook() { return gHook; }

GuardedStepFault CurrentGuardedStepFault() { return gFault; }

std::string FaultMessage(uint32_t code, uintptr_t address)
{
    if (code == 0xC0000005)
        return "Access violation at address " + orv::IntToHex(static_cast<uint32_t>(address), 8);
    return "External exception " + orv::IntToHex(code, 8) + " at address " +
           orv::IntToHex(static_cast<uint32_t>(address), 8);
}

void RunGuardedStep(void (*procedure)(), const char* stepName)
{
    struct Call {
        void (*procedure)();
        std::exception_ptr error;
    } call{procedure, nullptr};
    GuardFault fault;
    // The lambda catches everything because no C++ exception may leave the guard's frame; the
    // captured exception is rethrown below, outside the guard.
    const GuardResult result = RunGuarded(
        [](void* p) {
            auto* c = static_cast<Call*>(p);
            try {
                c->procedure();
            } catch (...) {
                c->error = std::current_exception();
            }
        },
        &call, &fault);
    if (result == GuardResult::Fault) {
        // Clear's destructor runs when StepFailed's exception unwinds this frame, so gFault is
        // non-zero only while the hook runs.
        struct Clear {
            ~Clear() { gFault = {}; }
        } clear;
        gFault = {fault.Code, fault.Address};
        StepFailed(procedure, stepName, FaultMessage(fault.Code, fault.Address));
    }
    if (!call.error)
        return;
    // Rethrowing sorts the exception by type. An EIgnoreException goes on unchanged, and an
    // exception not derived from std::exception matches no clause, so it also leaves here
    // untouched.
    try {
        std::rethrow_exception(call.error);
    } catch (const EIgnoreException&) {
        throw;
    } catch (const std::exception& e) {
        StepFailed(procedure, stepName, e.what() ? e.what() : "General internal error.");
    }
}

} // namespace scryer
