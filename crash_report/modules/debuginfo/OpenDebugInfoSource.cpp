/*
 * Opens a module's debug information by trying factories in a fixed order over one shared image
 * and compiled block, and keeps the first source that reports loaded. The handle overload opens
 * the loaded module's image first and passes no compiled data.
 */
#include "crash_report/modules/debuginfo/OpenDebugInfoSource.h"

#include "crash_report/modules/debuginfo/TSLDebugInfoCompiled.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoJedy.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoMap.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoTD32.h"

namespace scryer {

namespace {

// What a source may be made from: the module's image and the compiled-in data of its block.
struct DebugInfoCarriers {
    std::shared_ptr<const IModuleImage> image;
    std::shared_ptr<TCompiledDebugData> compiled;
};

template <class T> std::unique_ptr<TSLDebugInfoSource> FromImage(const DebugInfoCarriers& carriers)
{
    return CreateDebugInfoSource<T>(carriers.image);
}

std::unique_ptr<TSLDebugInfoSource> FromCompiledData(const DebugInfoCarriers& carriers)
{
    return CreateDebugInfoSource<TSLDebugInfoCompiled>(carriers.image, carriers.compiled);
}

} // namespace

bool OpenDebugInfoSource(std::shared_ptr<const IModuleImage> image, std::unique_ptr<TSLDebugInfoSource>& slot,
                         std::shared_ptr<TCompiledDebugData> compiled)
{
    if (slot || !image)
        return false;
    using Factory = std::unique_ptr<TSLDebugInfoSource> (*)(const DebugInfoCarriers&);
    // The array order is the priority: when compiled-in data and a map file both load, the
    // compiled data is used. Each source that fails to load is discarded before the next is tried.
    static constexpr Factory kOrder[] = {FromCompiledData, FromImage<TSLDebugInfoMap>, FromImage<TSLDebugInfoTD32>,
                                         FromImage<TSLDebugInfoJedy>};
    const DebugInfoCarriers carriers{std::move(image), std::move(compiled)};
    for (Factory create : kOrder) {
        std::unique_ptr<TSLDebugInfoSource> source = create(carriers);
        if (source->IsLoaded()) {
            slot = std::move(source);
            return true;
        }
    }
    return false;
}

bool OpenDebugInfoSource(uintptr_t handle, std::unique_ptr<TSLDebugInfoSource>& slot)
{
    // Checked before the image is opened, so an already filled slot costs no image read.
    if (slot)
        return false;
    return OpenDebugInfoSource(std::shared_ptr<const IModuleImage>(OpenLoadedModuleImage(handle)), slot);
}

} // namespace scryer
