#include "crash_report/modules/debuginfo/TSLDebugInfoMap.h"

#include "crash_report/modules/ModuleFiles.h"

namespace scryer {

bool TSLDebugInfoMap::Load()
{
    std::vector<uint8_t> bytes;
    if (!ReadDebugFile(DebugFileBeside(Image().FileName(), ".map"), bytes))
        return false;
    scanner_ = std::make_unique<TSLMapScanner>(std::string(bytes.begin(), bytes.end()));
    return IsLoaded();
}

} // namespace scryer
