// Chunked copies between streams, with progress, and from a COM stream.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <cstdint>
#include <functional>

namespace orv {

struct IComStream; // COM.h

class TorvRecordset;

// --- TorvRemoteStream and copies ------------------------------------------------------------

// A stream over a network transfer; copies bracket their writes with these two hooks.
class TorvRemoteStream : public Stream {
public:
    virtual void BeginTransfer() {}
    virtual void EndTransfer() {}
};

using CopyProgress = std::function<void(TorvRecordset* recordset, int32_t percent)>;

// Copies count bytes (0: all of source from its start) in chunks of 4096 when either side is a
// TorvRemoteStream, else 61440. Progress gets each change of the integer percent.
void CopyStreams(Stream& source, Stream& target, int64_t count, const CopyProgress& progress = {},
                 TorvRecordset* recordset = nullptr);
// Copies count bytes (0: all of it, from its start) from a COM stream.
void CopyFromIStream(IComStream* source, Stream& target, int64_t count);

} // namespace orv
