// Hostile module data: byte 0 picks the carrier (SLDATA resource, end-of-file block, or bare
// compiled-in debug data at one of the data versions); the rest is the bytes. Whatever parses is
// then indexed and every unit is looked up at its edges, under both a right and a wrong key.
#include "crash_report/modules/ModuleDataBlock.h"
#include "crash_report/modules/TCompiledDebugData.h"

#include <cstdint>
#include <vector>

using namespace scryer;

namespace {

constexpr uint16_t kVersions[] = {404, 405, 422, 423, 449, 450, 499, 500, 501, 502, 5999, 6000, 6014};

void Walk(std::vector<uint8_t> bytes, uint16_t version, bool accepted)
{
    TCompiledDebugData data(std::move(bytes), version);
    data.SetKey(DeriveKey("key"), accepted);
    auto frame = [](uint32_t rva) { return (rva & 1) != 0; };
    for (size_t i = 0; i < data.Units().size() && i < 64; ++i) {
        const CompiledUnit unit = data.Units()[i];
        data.UnitName(i);
        for (uint32_t rva : {unit.start, unit.start + unit.size / 2, unit.start + unit.size - 1})
            data.Locate(rva, frame);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    ByteView bytes(std::span<const uint8_t>(data + 1, size - 1));
    ModuleDataBlock block;
    switch (data[0] % 3) {
    case 0:
        ResourceBlockVersion(bytes);
        uint32_t rva;
        ResourceSymbolRva(bytes, data[0], rva);
        if (ParseResourceBlock(bytes, false, block) && block.hasDebugData)
            Walk(std::move(block.debugData), block.version, (data[0] & 4) != 0);
        break;
    case 1:
        EndOfFileBlockVersion(bytes);
        if (ParseEndOfFileBlock(EndOfFileBlock(bytes), block))
            Walk(std::move(block.debugData), block.version, true);
        break;
    default:
        Walk(std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.size()),
             kVersions[(data[0] / 3) % (sizeof kVersions / sizeof kVersions[0])], (data[0] & 0x80) != 0);
        break;
    }
    return 0;
}
