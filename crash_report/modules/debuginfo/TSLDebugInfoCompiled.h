// Debug information from the module's compiled-in data: the unit and line tables of its data block.
// The first source OpenDebugInfoSource tries; it is loaded whenever the block gave tables, so a
// module that carries a block is named from the block alone.
#pragma once

#include "crash_report/modules/TCompiledDebugData.h"
#include "crash_report/modules/debuginfo/TSLDebugInfoSource.h"

#include <optional>
#include <string>
#include <vector>

namespace scryer {

class TSLDebugInfoCompiled : public TSLDebugInfoSource {
public:
    // The tables are shared with the module's record, which read them and keeps their key.
    TSLDebugInfoCompiled(std::shared_ptr<const IModuleImage> image, std::shared_ptr<TCompiledDebugData> data)
        : TSLDebugInfoSource(std::move(image)), data_(std::move(data))
    {
    }

    bool Load() override { return IsLoaded(); }
    bool IsLoaded() const override { return data_ != nullptr; }
    // The tables count from the module base.
    uint32_t ModuleOffset(uint32_t address) const override { return address - Module(); }
    // The unit as the source file too, and "class.procedure".
    bool LocationAt(uint32_t address, TSLLocationInfo& info) const override;
    // Fills `entry` (kind 4) with the names, line and offset the tables give, as they give them.
    // Code bytes for the frame test come from the image.
    bool FrameAt(uint32_t address, StackEntry& entry) const override;

private:
    std::optional<CompiledLocation> Locate(uint32_t address) const;

    std::shared_ptr<TCompiledDebugData> data_;
};

} // namespace scryer
