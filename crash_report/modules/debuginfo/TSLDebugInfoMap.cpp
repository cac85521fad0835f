#include "crash_report/modules/debuginfo/TSLDebugInfoMap.h"

#include "crash_report/modules/ModuleFiles.h"

namespace scryer {

bool TSLDebugInfoMap::Load()
{
    std::vector<uint8_t> bytes;
    if (!ReadDebugFile(DebugFileBeside(Image().FileName(), ".map"), bytes))
        return false;
    scanner_ = std::make_unique<TSLMapScanner>(std::string(bytes.begin(), bytes.end()));
    // A map that names no code segment is not taken: it would hide the other formats.
    if (scanner_->SegmentCount() == 0)
        scanner_.reset();
    return IsLoaded();
}

} // namespace scryer
