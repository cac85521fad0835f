// The located frames of one call stack, innermost first, owned by their list.
#pragma once

#include "crash_report/base/OwningList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scryer {

struct TScryerModuleInfo;

struct StackEntry {
    uint8_t kind = 0; // 0 none, 1 module, 2 procedure, 3 unit, 4 source line
    TScryerModuleInfo* module = nullptr;
    // A record made for this entry alone (text stacks); `module` then points at it.
    std::shared_ptr<TScryerModuleInfo> ownedModule;
    uint32_t threadId = 0;
    uint8_t stackPart = 0;    // 1 the thread's own stack, 0 the saved caller stack
    uint8_t raisingFrame = 0; // 1 for the exception address itself
    uint8_t reserved = 0;
    uint32_t address = 0;
    std::string unit;
    std::string className;
    std::string procedure;
    int32_t line = 0;
    int32_t offset = 0;
    // A frame of a leaked block's allocation (leak reports): its block is headed by the leak.
    uint8_t leak = 0;
    std::string leakType; // the block's class, "Data" for plain memory
    int32_t leakSize = 0;
    int32_t leakCount = 0;
};

using TScryerStackList = OwningList<StackEntry>;

} // namespace scryer
