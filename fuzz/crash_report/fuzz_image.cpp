// Hostile module images (headers, section table, debug and resource directories) through the
// in-image loaders of the JDBG and TD32 sources and the module kind's resource lookup. The image
// has no file name, so nothing is read from disk.
#include "crash_report/modules/FindModuleInfo.h"
#include "crash_report/modules/ModuleResources.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoJedy.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoTD32.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace scryer;
    const auto image = std::make_shared<TBufferModuleImage>(0x10000000, "", std::vector<uint8_t>(data, data + size));
    const auto jdbg = CreateDebugInfoSource<TSLDebugInfoJedy>(image);
    const auto td32 = CreateDebugInfoSource<TSLDebugInfoTD32>(image);
    TSLLocationInfo info;
    for (uint32_t offset : {0u, 6u, 0x112u, 0xFFFFu}) {
        jdbg->LocationAt(0x10001000 + offset, info);
        td32->LocationAt(0x10001000 + offset, info);
    }
    ModuleKind(*image);
    HasNamedResource(*image, kRcDataResource, "SLDATA");
    return 0;
}
