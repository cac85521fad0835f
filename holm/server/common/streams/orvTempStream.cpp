/*
 * Opens temporary files and names them through MakeTempFileName, which appends a mutex-guarded
 * process-wide counter to a fixed platform prefix. ResolveStreamFileName maps any stream to a file
 * that holds its bytes.
 */
#include "holm/server/common/streams/orvTempStream.h"

#include "holm/server/common/streams/orvBufferedStream.h"
#include "holm/server/common/streams/orvFramedStream.h"

#include <mutex>

namespace orv {

// --- TTempStream ----------------------------------------------------------------------------

TTempStream::TTempStream(uint32_t mode) : fileName_(MakeTempFileName()), keep_(false) { Open(mode); }

TTempStream::TTempStream(const std::string& fileName, bool deleteOnClose, uint32_t mode)
    : fileName_(fileName), keep_(!deleteOnClose)
{
    Open(mode);
}

// --- Temporary names ------------------------------------------------------------------------

std::string MakeTempFileName()
{
    static const std::string prefix = platform::TempNamePrefix();
    static std::mutex lock;
    static uint32_t counter = 0;
    uint32_t n;
    {
        std::lock_guard<std::mutex> guard(lock);
        // The lock only guards the increment, so two threads never get the same number.
        n = counter++;
    }
    return prefix + std::to_string(n);
}

std::string ResolveStreamFileName(Stream& stream)
{
    // Framed and buffered wrappers are unwrapped recursively until a temp file's own name is
    // found.
    if (auto* temp = dynamic_cast<TTempStream*>(&stream))
        return temp->FileName();
    if (auto* wrapper = dynamic_cast<TorvStream*>(&stream))
        return ResolveStreamFileName(*wrapper->WrappedStream());
    if (auto* buffered = dynamic_cast<TorvBufferedStream*>(&stream)) {
        if (Stream* inner = buffered->AcquireStream()) {
            // Flushing first puts pending buffered writes into the inner file before its name is
            // handed out.
            buffered->Flush();
            return ResolveStreamFileName(*inner);
        }
    }
    std::string name = MakeTempFileName();
    // Because deleteOnClose is false, the copy stays on disk after this returns.
    TTempStream file(name, false, fmOpenReadWrite | fmShareDenyNone);
    file.SetSize(0);
    if (stream.Size() > 0)
        file.CopyFrom(stream, 0);
    return name;
}

} // namespace orv
