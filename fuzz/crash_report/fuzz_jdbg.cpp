// Hostile JDBG data through the binary scanner, cached and walked, which must agree.
#include "crash_report/modules/debuginfo/TSLBinDebugScanner.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    const scryer::TSLBinDebugScanner cached(bytes, true), walked(bytes, false);
    if (cached.ValidFormat() != walked.ValidFormat())
        std::abort();
    const uint32_t probes[] = {0, 1, 6, 0x100, 0x7FFFFFFF, 0xFFFFFFFF};
    for (uint32_t offset : probes) {
        uint32_t a = 0, b = 0;
        if (cached.UnitAt(offset) != walked.UnitAt(offset) ||
            cached.SourceFileAt(offset) != walked.SourceFileAt(offset))
            std::abort();
        if (cached.ProcedureAt(offset, a) != walked.ProcedureAt(offset, b) || a != b)
            std::abort();
        if (cached.LineAt(offset, a) != walked.LineAt(offset, b) || a != b)
            std::abort();
    }
    for (uint32_t reference = 0; reference < 64; ++reference)
        cached.NameAt(reference);
    return 0;
}
