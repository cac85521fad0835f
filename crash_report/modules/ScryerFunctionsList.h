// A module's exported functions, owned by their list.
#pragma once

#include "crash_report/base/OwningList.h"

#include <cstdint>
#include <string>

namespace scryer {

struct TScryerFunctionInfo {
    std::string name;
    uint32_t address = 0;
    uint8_t belowCode = 0; // 1 when the address lies below the start of the code section
    uint32_t size = 0;     // measured on first use; 0 until then
};

using TScryerFunctionsList = OwningList<TScryerFunctionInfo>;

} // namespace scryer
