/*
 * Hands exceptions a framework caught to a replaceable manager before the framework's own
 * handling, and reports finished C++ catches as handled through hooks the library's start
 * installs. The handle hook marks g_insideApplicationHandler while the previous handler runs, and
 * the show hook checks that mark so the same exception is not reported twice. The catch report
 * reads the Itanium ABI's per-thread list of caught exceptions directly.
 */
#include "crash_report/engine/FrameworkHandlers.h"

#include "crash_report/base/ModuleHandle.h"
#include "crash_report/capture/LastException.h"

#include <atomic>
#include <cxxabi.h>

namespace scryer {
namespace {

std::atomic<FrameworkExceptionManager> g_manager{nullptr};
std::atomic<bool (*)()> g_posted{nullptr};
std::atomic<int32_t> g_insideApplicationHandler{0};
HandledCatchHooks g_catchHooks;

constexpr uint8_t kModeErrorBoundary = 1;

bool PostedProcedureSet()
{
    bool (*posted)() = g_posted.load();
    return posted && posted();
}

// 0 handled, 1 left to the program.
uint8_t Manage(const std::exception& e)
{
    FrameworkExceptionManager manager = g_manager.load();
    // When no seam is installed, the platform's default entry decides.
    if (!manager)
        manager = DefaultFrameworkExceptionManager;
    return manager(&e, LastExceptionAddress(), kModeErrorBoundary, RunningModuleHandle());
}

// The public part of the Itanium C++ ABI's exception header, which lies just before the thrown
// object, and the per-thread globals that list the caught exceptions.
struct CxaException {
    std::type_info* exceptionType;
    void (*exceptionDestructor)(void*);
    void (*unexpectedHandler)();
    void (*terminateHandler)();
    CxaException* nextException;
    int handlerCount; // negative while the exception is being rethrown
    int handlerSwitchValue;
    const unsigned char* actionRecord;
    const unsigned char* languageSpecificData;
    void* catchTemp;
    void* adjustedPtr; // the caught object as the handler sees it
};
struct CxaGlobals {
    CxaException* caughtExceptions;
    unsigned int uncaughtExceptions;
};

} // namespace

void SetFrameworkExceptionManager(FrameworkExceptionManager manager) { g_manager.store(manager); }
void SetPostedProcedureQuery(bool (*postedProcedureSet)()) { g_posted.store(postedProcedureSet); }
int32_t InsideApplicationHandler() { return g_insideApplicationHandler.load(); }

void ApplicationHandleExceptionHook(const std::exception& e, const PreviousHandler& previous)
{
    if (!PostedProcedureSet() && Manage(e) == 0)
        return;
    // The mark is set only after the library left the exception to the program; the scoped Reset
    // clears it even when the previous handler throws.
    g_insideApplicationHandler.store(-1);
    struct Reset {
        ~Reset() { g_insideApplicationHandler.store(0); }
    } reset;
    previous.call(previous.context, e);
}

void ApplicationShowExceptionHook(const std::exception& e, const PreviousHandler& previous)
{
    if (!PostedProcedureSet() && InsideApplicationHandler() == 0 && Manage(e) == 0)
        return;
    previous.call(previous.context, e);
}

void SetHandledCatchHooks(const HandledCatchHooks& hooks) { g_catchHooks = hooks; }

void ReportHandledCatch()
{
    const HandledCatchHooks& h = g_catchHooks;
    // Every hook is optional: a missing one means not initialized or no reporting, while a missing
    // insideLibrary or markThreadReported only skips that check.
    if (!h.libraryInitialized || !h.libraryInitialized() || !h.dispatch)
        return;
    if (!h.handlingOptions || !h.handlingOptions().Has(HandlingOption::ReportHandledExceptions))
        return;
    if (h.insideLibrary && h.insideLibrary())
        return;
    auto* globals = reinterpret_cast<CxaGlobals*>(abi::__cxa_get_globals());
    CxaException* caught = globals ? globals->caughtExceptions : nullptr;
    // A negative handler count marks a rethrow in progress; the exception will be caught again, so
    // this catch is not reported.
    if (!caught || caught->handlerCount < 0)
        return;
    std::type_info* type = abi::__cxa_current_exception_type(); // null for a foreign exception
    // The thread is marked last: a thread already marked reports nothing more, and the mark is set
    // only once the report is sure to go out.
    if (!type || (h.markThreadReported && !h.markThreadReported()))
        return;
    HandledCatch report;
    report.type = type;
    report.object = caught->adjustedPtr;
    h.dispatch(report);
}

} // namespace scryer
