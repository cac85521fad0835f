// The processes of the machine as a report lists them, owned by their list.
#pragma once

#include "crash_report/base/OwningList.h"

#include <cstdint>
#include <string>

namespace scryer {

struct TScryerProcessInfo {
    uint32_t processId = 0;
    std::string fileName;
    std::string description;
    std::string version;
    uint32_t priorityClass = 0;
    uint32_t memory = 0;  // working-set bytes; 0 when not known
    uint32_t threads = 0; // 0 when not known
};

using TScryerProcessesList = OwningList<TScryerProcessInfo>;

} // namespace scryer
