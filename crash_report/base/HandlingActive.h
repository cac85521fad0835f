// The process's handling switch: on only while the library is active in this module (and for the
// leak report after its end). Read by the dispatch, the public entry points and the leak callbacks.
#pragma once

#include <cstdint>

namespace scryer {

void SetHandlingActive(bool active);
bool HandlingActive();
// The library excludes no thread: always false.
bool IsThreadExcluded(uint32_t threadId);

} // namespace scryer
