// The plug-ins of the replace host (see rate_plugin.h), built twice from this file with their own
// names (RATE_PREPARE, RATE_COMPUTE): their own procedures on the way to the callback.
#include "tests/crash_report/scenarios/rate_plugin.h"

namespace rates {

__attribute__((noinline)) int RATE_PREPARE(RateCallback callback, int step)
{
    callback(step);
    return step + 1;
}

__attribute__((noinline)) int RATE_COMPUTE(RateCallback callback) { return RATE_PREPARE(callback, 3) * 2; }

} // namespace rates

extern "C" __declspec(dllexport) int Compute(RateCallback callback) { return rates::RATE_COMPUTE(callback); }
