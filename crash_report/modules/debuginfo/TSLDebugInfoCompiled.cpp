/*
 * Answers lookups from the compiled-in tables. Locate turns an address into a module-base offset
 * and asks data_ for it, passing a test that reads the code at a procedure start from the image.
 * LocationAt and FrameAt copy the same found location into their two result shapes.
 */
#include "crash_report/modules/debuginfo/TSLDebugInfoCompiled.h"

#include "crash_report/modules/ScryerStackList.h"

namespace scryer {

std::optional<CompiledLocation> TSLDebugInfoCompiled::Locate(uint32_t address) const
{
    // An address below the base would wrap around in ModuleOffset.
    if (!data_ || address < Module())
        return std::nullopt;
    const IModuleImage& image = Image();
    auto hasFrame = [&image](uint32_t startRva) {
        uint8_t code[3] = {};
        // Three code bytes are tried first. When they cannot be read, the test falls back to a
        // single byte.
        if (image.Read(startRva, code, 3))
            return StartsWithFramePrologue(code, 3);
        return image.Read(startRva, code, 1) && StartsWithFramePrologue(code, 1);
    };
    return data_->Locate(ModuleOffset(address), hasFrame);
}

bool TSLDebugInfoCompiled::LocationAt(uint32_t address, TSLLocationInfo& info) const
{
    std::optional<CompiledLocation> found = Locate(address);
    if (!found)
        return false;
    info.address = address;
    info.unitName = found->unit;
    // Gives "class.procedure", or the bare procedure when there is no class.
    info.procedureName = found->className.empty() ? found->procedure : found->className + "." + found->procedure;
    info.offset = found->offset;
    info.line = found->line;
    info.sourceName = found->unit;
    info.source = this;
    return true;
}

bool TSLDebugInfoCompiled::FrameAt(uint32_t address, StackEntry& entry) const
{
    std::optional<CompiledLocation> found = Locate(address);
    if (!found)
        return false;
    entry.kind = 4;
    entry.address = address;
    entry.unit = found->unit;
    entry.className = found->className;
    entry.procedure = found->procedure;
    entry.line = found->line;
    entry.offset = found->offset;
    return true;
}

} // namespace scryer
