/*
 * Library() builds the one state on first use and returns it.
 */
#include "crash_report/engine/LibraryState.h"

extern "C" {
volatile bool g_scryerRaiseHooksLive = false;
}

namespace scryer {

LibraryState& Library()
{
    static LibraryState state;
    return state;
}

} // namespace scryer
