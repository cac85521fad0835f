// Damaged compressed module data: any outcome is a result or EZLibError, within the size cap.
#include "crash_report/transports/SZlib2.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> exact(data, data + size);
    constexpr size_t kLimit = size_t(16) << 20;
    try {
        if (scryer::DecompressBuffer(exact.data(), exact.size(), kLimit).size() > kLimit)
            std::abort();
    } catch (const scryer::EZLibError&) {
    }
    return 0;
}
