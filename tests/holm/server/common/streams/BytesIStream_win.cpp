/*
 * Windows version: writes the bytes into a system memory stream, rewinds it so reads start at the
 * first byte, and returns it as IComStream, or nullptr when creation fails.
 */
#include "tests/holm/server/common/streams/BytesIStream.h"

#include <objbase.h>

namespace orvtest {

orv::IComStream* NewBytesIStream(const std::string& bytes)
{
    IStream* stream = nullptr;
    if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) != S_OK)
        return nullptr;
    ULONG done = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &done);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return orv::ComCast<orv::IComStream>(stream);
}

} // namespace orvtest
