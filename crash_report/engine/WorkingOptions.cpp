#include "crash_report/engine/WorkingOptions.h"

#include <atomic>

namespace scryer {
namespace {

// Read by the hooks on any thread; made and freed only by the module's start and end.
std::atomic<TScryerModuleOptionsEx*> gWorking{nullptr};

} // namespace

TScryerModuleOptionsEx& CreateWorkingOptions(const TScryerModuleOptions* source)
{
    auto* options = new TScryerModuleOptionsEx();
    if (source)
        options->Assign(source);
    delete gWorking.exchange(options);
    return *options;
}

void FreeWorkingOptions() { delete gWorking.exchange(nullptr); }

TScryerModuleOptionsEx* WorkingOptions() { return gWorking; }

HandlingOptionSet WorkingHandlingOptions()
{
    const TScryerModuleOptionsEx* options = gWorking;
    return options ? options->HandlingOptions() : HandlingOptionSet();
}

} // namespace scryer
