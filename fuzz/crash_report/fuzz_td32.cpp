// Hostile TD32 data through the parser and the scanner's lookups.
#include "crash_report/modules/debuginfo/TSLTD32InfoScanner.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    scryer::TSLTD32InfoScanner scanner(std::span<const uint8_t>(data, size));
    if (!scanner.Parse())
        return 0;
    const uint32_t probes[] = {0, 0x100, 0x112, 0x125, 0x180, 0xFFFFFFFF};
    for (uint32_t offset : probes) {
        uint32_t byteOffset = 0;
        scanner.UnitAt(offset);
        scanner.SourceFileAt(offset);
        scanner.LineAt(offset, byteOffset);
        scanner.ProcedureAt(offset, byteOffset);
    }
    return 0;
}
