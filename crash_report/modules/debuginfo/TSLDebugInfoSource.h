// A module's debug information, whichever format holds it. Sources are made in two steps, by
// CreateDebugInfoSource: construct, then Load, so the format's own Load is the one that runs.
#pragma once

#include "crash_report/modules/ModuleImage.h"
#include "crash_report/modules/debuginfo/TSLLocationInfo.h"

#include <cstdint>
#include <memory>
#include <string>

namespace scryer {

class TSLDebugInfoSource {
public:
    explicit TSLDebugInfoSource(std::shared_ptr<const IModuleImage> image) : image_(std::move(image)) {}
    virtual ~TSLDebugInfoSource() = default;
    TSLDebugInfoSource(const TSLDebugInfoSource&) = delete;
    TSLDebugInfoSource& operator=(const TSLDebugInfoSource&) = delete;

    // Opens the module's debug data; true when a reader accepted it.
    virtual bool Load() = 0;
    // Offset from the start of the code section, which every format counts from (base + 0x1000).
    virtual uint32_t ModuleOffset(uint32_t address) const { return address - Module() - 0x1000; }
    virtual bool IsLoaded() const = 0;
    // Fills `info` when the address lies in a unit of the module; addresses before the code are not found.
    virtual bool LocationAt(uint32_t address, TSLLocationInfo& info) const;

    uint32_t Module() const { return image_->Base(); }

protected:
    const IModuleImage& Image() const { return *image_; }

    virtual std::string UnitAt(uint32_t offset) const = 0;
    virtual std::string ProcedureAt(uint32_t offset, uint32_t& byteOffset) const = 0;
    virtual int32_t LineAt(uint32_t offset, uint32_t& byteOffset) const = 0;
    virtual std::string SourceFileAt(uint32_t offset) const = 0;

private:
    std::shared_ptr<const IModuleImage> image_;
};

template <class T> std::unique_ptr<TSLDebugInfoSource> CreateDebugInfoSource(std::shared_ptr<const IModuleImage> image)
{
    std::unique_ptr<TSLDebugInfoSource> source = std::make_unique<T>(std::move(image));
    source->Load();
    return source;
}

} // namespace scryer
