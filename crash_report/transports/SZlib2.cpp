/*
 * Inflates one whole zlib stream into a growing string. DecompressBuffer starts with a buffer
 * sized by DecompressCapacity and lets inflate fill it; each time the buffer fills, it doubles, up
 * to a limit. zlib failures become EZLibError: through CheckZlibResult for the init, and directly
 * for a stream that ends badly or grows past the limit.
 */
#include "crash_report/transports/SZlib2.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace scryer {

int CheckZlibResult(int code)
{
    // zError indexes its table (2 - code) without a check: only codes within it go there. Its last
    // entry, for -7, is an empty text.
    if (code < 0)
        throw EZLibError(code >= Z_VERSION_ERROR       ? zError(code)
                         : code == Z_VERSION_ERROR - 1 ? ""
                                                       : "unknown zlib error");
    return code;
}

size_t DecompressCapacity(size_t inputSize, size_t current, size_t limit)
{
    // Example: 1000 input bytes give (1000 + 255) & ~255 = 1024, while 0 bytes round to 0 and are
    // raised to 256; the limit caps both.
    if (current == 0)
        return std::min(limit, std::max<size_t>((std::min(inputSize, limit) + 255) & ~size_t(255), 256));
    // Checking against limit / 2 before doubling avoids overflow and lands exactly on the limit:
    // with a limit of 1000, 600 goes straight to 1000.
    return current > limit / 2 ? limit : current * 2;
}

std::string DecompressBuffer(const void* input, size_t size, size_t limit)
{
    std::string out;
    out.resize(DecompressCapacity(size, 0, limit));
    z_stream z{};
    z.next_in = static_cast<Bytef*>(const_cast<void*>(input));
    z.avail_in = uInt(std::min<size_t>(size, UINT_MAX));
    CheckZlibResult(inflateInit(&z));
    int result = Z_OK;
    size_t produced = 0;
    for (;;) {
        // next_out is set anew each round because resize may move the string's storage; produced
        // is then read back from next_out.
        z.next_out = reinterpret_cast<Bytef*>(&out[produced]);
        z.avail_out = uInt(std::min<size_t>(out.size() - produced, UINT_MAX));
        result = inflate(&z, Z_NO_FLUSH);
        produced = size_t(reinterpret_cast<char*>(z.next_out) - out.data());
        // The loop goes on only while inflate returns Z_OK and has filled the buffer.
        if (result != Z_OK || z.avail_out != 0)
            break;
        // A full buffer already at the limit means the stream wants more, reported as Z_MEM_ERROR.
        if (out.size() >= limit) {
            result = Z_MEM_ERROR;
            break;
        }
        out.resize(DecompressCapacity(size, out.size(), limit));
    }
    inflateEnd(&z);
    // Any end other than Z_STREAM_END raises, including input that runs out mid-stream.
    if (result != Z_STREAM_END)
        throw EZLibError(result == Z_MEM_ERROR ? "data larger than allowed" : "incomplete or corrupt data");
    out.resize(produced);
    return out;
}

} // namespace scryer
