// A gzip member of a text as zlib writes it (a plain ten-byte header), for the tests of the pages
// web frameworks send packed; the header fields FLG names can be put in front of its deflate data.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace pagestest {

inline std::string GzipMember(const std::string& text, uint8_t flags = 0, const std::string& fields = "")
{
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, uLong(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    out[3] = char(flags);
    return out.substr(0, 10) + fields + out.substr(10);
}

} // namespace pagestest
