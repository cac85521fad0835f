// Hostile map text through the map scanner and every lookup it answers.
#include "crash_report/modules/debuginfo/TSLMapScanner.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    scryer::TSLMapScanner scanner(std::string(reinterpret_cast<const char*>(data), size));
    const uint32_t probes[] = {0, 1, 0x5B0, 0x7D5, 0x960, scanner.TopValidAddress(), 0xFFFFFFFF};
    for (uint32_t offset : probes) {
        uint32_t byteOffset = 0;
        scanner.UnitAt(offset);
        scanner.ProcedureAt(offset, byteOffset);
        scanner.LineAt(offset, byteOffset);
        scanner.SourceFileAt(offset);
    }
    return 0;
}
