// A module's debug information, whichever carrier holds it. Sources are made in two steps, by
// CreateDebugInfoSource: construct, then Load, so the carrier's own Load is the one that runs.
#pragma once

#include "crash_report/modules/ModuleImage.h"
#include "crash_report/modules/debuginfo/TSLLocationInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scryer {

struct StackEntry;

class TSLDebugInfoSource {
public:
    explicit TSLDebugInfoSource(std::shared_ptr<const IModuleImage> image) : image_(std::move(image)) {}
    virtual ~TSLDebugInfoSource() = default;
    TSLDebugInfoSource(const TSLDebugInfoSource&) = delete;
    TSLDebugInfoSource& operator=(const TSLDebugInfoSource&) = delete;

    // Opens the module's debug data; true when a reader accepted it.
    virtual bool Load() = 0;
    // Offset from the start of the code section, which the external formats count from (base + 0x1000).
    virtual uint32_t ModuleOffset(uint32_t address) const { return address - Module() - 0x1000; }
    virtual bool IsLoaded() const = 0;
    // Fills `info` when the address lies in a unit of the module; addresses before the code are not found.
    virtual bool LocationAt(uint32_t address, TSLLocationInfo& info) const = 0;
    // Names a call-stack frame: unit, class, procedure, line, offset and kind of `entry` (whose
    // module is set) when the source names the address with a procedure. By default the location
    // taken apart: the unit from the source file's name part (else the unit name's), the procedure
    // text split at its first two points into class and procedure (a first part that is the unit's
    // name is no class), the offset never below 0, the kind from what was found.
    virtual bool FrameAt(uint32_t address, StackEntry& entry) const;

    uint32_t Module() const { return image_->Base(); }

protected:
    const IModuleImage& Image() const { return *image_; }

private:
    std::shared_ptr<const IModuleImage> image_;
};

template <class T, class... Inputs>
std::unique_ptr<TSLDebugInfoSource> CreateDebugInfoSource(std::shared_ptr<const IModuleImage> image, Inputs&&... inputs)
{
    std::unique_ptr<TSLDebugInfoSource> source = std::make_unique<T>(std::move(image), std::forward<Inputs>(inputs)...);
    source->Load();
    return source;
}

} // namespace scryer
