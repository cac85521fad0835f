/*
 * Inflates a zlib or bare deflate stream in 16 KB chunks, stops once the output would pass the
 * limit, and leaves the output empty on any failure.
 */
#include "crash_report/modules/InflateCapped.h"

#include <zlib.h>

namespace scryer {

bool InflateCapped(ByteView input, size_t limit, std::vector<uint8_t>& output, bool raw)
{
    output.clear();
    z_stream stream{};
    if (inflateInit2(&stream, raw ? -MAX_WBITS : MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = static_cast<uInt>(input.size());
    uint8_t chunk[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        size_t produced = sizeof(chunk) - stream.avail_out;
        // The output never exceeds the limit, so this subtraction cannot wrap; with limit 20000
        // and 16384 bytes kept, at most 3616 more fit.
        if (produced > limit - output.size()) {
            result = Z_MEM_ERROR;
            break;
        }
        output.insert(output.end(), chunk, chunk + produced);
        // Output that makes no progress once the input is used up is treated as a stream that ends
        // early.
        if (result == Z_OK && produced == 0 && stream.avail_in == 0)
            result = Z_BUF_ERROR; // input ended inside the stream
    }
    // Called on every path after a successful init, releasing zlib's state.
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        output.clear();
    return result == Z_STREAM_END;
}

} // namespace scryer
