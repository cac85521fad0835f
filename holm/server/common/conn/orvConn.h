// The abstract connection the package protocol talks through: a byte stream whose reads and
// writes report a lost connection as -2 instead of raising.
#pragma once

#include "holm/server/common/runtime/orvClasses.h"
#include "holm/server/common/runtime/orvSysUtils.h"

#include <string>

namespace orv {

// What the package protocol raises over a connection: a protocol fault, no reply in time, no
// connection.
ORV_EXCEPTION_CLASS(EPackageError, Exception);
ORV_EXCEPTION_CLASS(ENoDataError, Exception);
ORV_EXCEPTION_CLASS(ENoConnectionError, Exception);

class TCustomConn : public Stream {
public:
    static constexpr int32_t ConnectionLost = -2;

    // Bytes read (0..count, fewer when fewer have come within the time-out), or -2.
    int32_t Read(void* buffer, int32_t count) override = 0;
    // Bytes written (0..count), or -2. A count of 0 probes whether the peer is still there.
    int32_t Write(const void* buffer, int32_t count) override = 0;
    int64_t Seek(int64_t, SeekOrigin) override { return 0; }
    virtual void Reconnect(int32_t milliseconds) = 0;
    virtual void SetTimeout(int32_t milliseconds) = 0;
    virtual void Trace(const std::string& text) {}
};

} // namespace orv
