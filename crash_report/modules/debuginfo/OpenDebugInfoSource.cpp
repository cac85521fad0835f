#include "crash_report/modules/debuginfo/OpenDebugInfoSource.h"

#include "crash_report/modules/debuginfo/TSLDebugInfoJedy.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoMap.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoTD32.h"

namespace scryer {

bool OpenDebugInfoSource(std::shared_ptr<const IModuleImage> image, std::unique_ptr<TSLDebugInfoSource>& slot)
{
    if (slot || !image)
        return false;
    using Factory = std::unique_ptr<TSLDebugInfoSource> (*)(std::shared_ptr<const IModuleImage>);
    static constexpr Factory kOrder[] = {CreateDebugInfoSource<TSLDebugInfoMap>,
                                         CreateDebugInfoSource<TSLDebugInfoTD32>,
                                         CreateDebugInfoSource<TSLDebugInfoJedy>};
    for (Factory create : kOrder) {
        std::unique_ptr<TSLDebugInfoSource> source = create(image);
        if (source->IsLoaded()) {
            slot = std::move(source);
            return true;
        }
    }
    return false;
}

bool OpenDebugInfoSource(uintptr_t handle, std::unique_ptr<TSLDebugInfoSource>& slot)
{
    if (slot)
        return false;
    return OpenDebugInfoSource(std::shared_ptr<const IModuleImage>(OpenLoadedModuleImage(handle)), slot);
}

} // namespace scryer
