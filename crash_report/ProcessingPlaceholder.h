// Where the public entry points hand an exception to the central processing. The processing is
// not built yet: this placeholder stands for it with nothing configured to handle anything, so
// every dispatch answers "not handled" and reports nothing.
#pragma once

#include "crash_report/ScryerStackList.h"

#include <cstdint>
#include <mutex>

namespace scryer {

struct DispatchRequest {
    const void* object = nullptr;
    uint32_t address = 0;
    bool language = false;
    const TScryerStackList* stack = nullptr; // given: the stack to report instead of scanning
    uint32_t module = 0;
    uint8_t mode = 0; // handling mode: 0 normal, 1 error-code boundary, 2 flagged
};

constexpr uint8_t kNotHandled = 1;

// The placeholder processing: kNotHandled.
uint8_t PlaceholderDispatch(const DispatchRequest& request);
// The processing's main lock.
std::recursive_mutex& PlaceholderMainLock();

} // namespace scryer
