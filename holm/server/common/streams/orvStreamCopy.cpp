/*
 * Implements the chunked copies. CopyStreams picks the chunk size by whether either side is a
 * TorvRemoteStream, brackets a remote target with BeginTransfer and EndTransfer, and leaves the
 * loop to CopyChunks. CopyChunks reads into one work buffer, writes each piece to the target and
 * reports progress. CopyFromIStream runs a similar loop over a COM stream in 61440-byte steps. A
 * read that comes up short before count is reached raises EStreamError.
 */
#include "holm/server/common/streams/orvStreamCopy.h"

#include "holm/server/common/runtime/COM.h"
#include "holm/server/common/streams/orvStreamIO.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace orv {

using namespace streamio;

// --- Copies ---------------------------------------------------------------------------------

namespace {

void CopyChunks(Stream& source, Stream& target, int64_t count, int32_t chunk, const CopyProgress& progress,
                TorvRecordset* recordset)
{
    // A large copy is refused up front when the source reports a nonzero size too small for it;
    // smaller copies, and sources of size 0, are checked only by the loop.
    if (count > 0xFFFF) {
        int64_t size = source.Size();
        if (size != 0 && size < source.Position() + count)
            throw EStreamError(kCopyError);
    }
    if (count <= 0)
        return;
    WorkBuffer buffer(static_cast<int32_t>(std::min<int64_t>(count, chunk)));
    int64_t remaining = count;
    int32_t lastPercent = 0;
    while (remaining > 0) {
        int32_t n = static_cast<int32_t>(std::min<int64_t>(remaining, chunk));
        int32_t done = source.Read(buffer.Data(), n);
        if (done <= 0 || done > n)
            break;
        target.WriteBuffer(buffer.Data(), done);
        remaining -= done;
        if (progress) {
            // Example: a count of 200000 gives 30 after one 61440-byte chunk. Only changes are
            // reported, so 0 never is.
            int32_t percent = static_cast<int32_t>((count - remaining) * 100 / count);
            if (percent != lastPercent) {
                lastPercent = percent;
                progress(recordset, percent);
            }
        }
    }
    if (remaining > 0)
        throw EStreamError(kCopyError);
}

} // namespace

void CopyStreams(Stream& source, Stream& target, int64_t count, const CopyProgress& progress, TorvRecordset* recordset)
{
    // A count of 0 rewinds the source and copies all of it.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    auto* remoteTarget = dynamic_cast<TorvRemoteStream*>(&target);
    const bool remote = remoteTarget || dynamic_cast<TorvRemoteStream*>(&source);
    const int32_t chunk = remote ? kRemoteChunk : kCopyChunk;
    if (!remoteTarget) {
        CopyChunks(source, target, count, chunk, progress, recordset);
        return;
    }
    // EndTransfer runs whether the copy succeeds or fails.
    remoteTarget->BeginTransfer();
    try {
        CopyChunks(source, target, count, chunk, progress, recordset);
    } catch (...) {
        try {
            remoteTarget->EndTransfer();
        } catch (...) {
            // The copy's own failure is the one to report.
        }
        throw;
    }
    remoteTarget->EndTransfer();
}

void CopyFromIStream(IComStream* source, Stream& target, int64_t count)
{
    static const char kIStreamError[] = "Erro lendo stream em \"CopyStreams\"";
    if (!source)
        throw EStreamError(kIStreamError);
    if (count == 0) {
        uint64_t end = 0;
        // Seeking to the end reports the size, and the source is then rewound to 0.
        source->Seek(0, kSeekEnd, &end);
        source->Seek(0, kSeekSet, nullptr);
        count = static_cast<int64_t>(end);
    }
    if (count <= 0)
        return;
    WorkBuffer buffer(static_cast<int32_t>(std::min<int64_t>(count, kCopyChunk)));
    while (count > 0) {
        uint32_t n = static_cast<uint32_t>(std::min<int64_t>(count, kCopyChunk));
        uint32_t done = 0;
        source->Read(buffer.Data(), n, &done);
        // A read that yields no bytes before count is reached raises.
        if (done == 0 || done > n)
            throw EStreamError(kIStreamError);
        target.WriteBuffer(buffer.Data(), static_cast<int32_t>(done));
        count -= done;
    }
}

} // namespace orv
