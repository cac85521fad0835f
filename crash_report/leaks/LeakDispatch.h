// Where the leak report hands its exceptions to the central processing (DispatchException with
// the given stack list, handled 0, mode 0, output kind 0). The library's start sets the processing's
// own dispatch; until then a report goes nowhere, and a module (or a test) may set its own writer.
#pragma once

#include "crash_report/modules/ScryerStackList.h"

#include <cstdint>
#include <string>

namespace scryer {

struct LeakDispatchRequest {
    std::string className; // "EMemoryLeak", "EMemoryOverrun" or "EMultiFree"
    std::string message;
    uint32_t address = 0;                    // 0 when the leaks' first frames differ
    const TScryerStackList* stack = nullptr; // the leak frames; null for the two error kinds
    uint32_t module = 0;
};

using LeakDispatchFunction = void (*)(const LeakDispatchRequest& request);
// null: reports go nowhere.
void SetLeakDispatch(LeakDispatchFunction dispatch);
void DispatchLeakException(const LeakDispatchRequest& request);

} // namespace scryer
