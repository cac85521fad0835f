// The modules the library knows, each owning its functions list, options object, compiled-in debug
// data and debug source: deleting a module record frees them all.
#pragma once

#include "crash_report/base/OwningList.h"
#include "crash_report/modules/ScryerFunctionsList.h"
#include "crash_report/modules/TCompiledDebugData.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoSource.h"
#include "crash_report/options/TScryerModuleOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scryer {

struct TScryerModuleInfo {
    uint32_t handle = 0;
    std::string fileName;
    std::string description;
    std::string version;
    uint32_t fileSize = 0;
    std::unique_ptr<TScryerFunctionsList> functions;
    uint8_t kind = 0; // 1 program, 2 package, 3 other library, 0 unknown
    uint16_t dataVersion = 0;
    double compilationDate = 0;
    std::unique_ptr<TScryerModuleOptions> options;
    std::shared_ptr<TCompiledDebugData> debugData; // the data block's tables, null without a block
    // What names the module's code (OpenDebugInfoSource): over debugData when the block gave it.
    std::unique_ptr<TSLDebugInfoSource> debugSource;
    double fileDate = 0;
    std::string password;
    uint8_t passwordAccepted = 1;
};

using TScryerModulesList = OwningList<TScryerModuleInfo>;

} // namespace scryer
