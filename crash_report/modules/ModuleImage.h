// A loaded module as the debug-information readers see it: its base, its file name and reads of its
// mapped image that fail, rather than fault, on memory that is not readable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace scryer {

class IModuleImage {
public:
    virtual ~IModuleImage() = default;
    virtual uint32_t Base() const = 0;
    // Full path of the module file; empty when unknown.
    virtual std::string FileName() const = 0;
    // True when all `count` bytes from base + rva can be read.
    virtual bool Readable(uint32_t rva, size_t count) const = 0;
    // Copies `count` bytes from base + rva; false (and nothing copied) when any of them is unreadable.
    virtual bool Read(uint32_t rva, void* destination, size_t count) const = 0;
};

// The module loaded at `handle` in this process; null where modules have no such image.
std::unique_ptr<IModuleImage> OpenLoadedModuleImage(uintptr_t handle);

// An image laid out in memory by relative address: images read as data, and test modules.
class TBufferModuleImage : public IModuleImage {
public:
    TBufferModuleImage(uint32_t base, std::string fileName, std::vector<uint8_t> image)
        : base_(base), fileName_(std::move(fileName)), image_(std::move(image))
    {
    }
    uint32_t Base() const override { return base_; }
    std::string FileName() const override { return fileName_; }
    bool Readable(uint32_t rva, size_t count) const override
    {
        return rva <= image_.size() && count <= image_.size() - rva;
    }
    bool Read(uint32_t rva, void* destination, size_t count) const override;

private:
    uint32_t base_;
    std::string fileName_;
    std::vector<uint8_t> image_;
};

} // namespace scryer
