// A download chunk as a server describes it: int32 n, a compressed flag byte, int32 compressed
// size, then the buffer. Decoding either gives exactly n bytes or raises EPackageError.
#include "middleware_client/orvFiles.h"

#include "holm/server/common/conn/orvConn.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    int32_t n, compBytes;
    std::memcpy(&n, data, 4);
    std::memcpy(&compBytes, data + 5, 4);
    const std::string_view buffer(reinterpret_cast<const char*>(data + 9), size - 9);
    try {
        const std::string bytes = orv::DecodeFileChunk(n, data[4] & 1, compBytes, buffer);
        if (bytes.size() != static_cast<size_t>(n))
            std::abort();
    } catch (const orv::EPackageError&) {
    }
    return 0;
}
