// The connection library's logic: a thread-safe table of TCP connections carrying the package
// bytes verbatim, with the faults tests ask for through the environment. Both orvconn.dll and
// the in-process twin used by native tests are this class.
//
// Addresses are "host[:port]"; without a port the flag picks ORVCONN_SERVICE_PORT (flag 0,
// default 6016) or ORVCONN_LOCATOR_PORT (flag 1, default 6015).
//
// Faults, read at each UseConn (0 or unset = off):
//   ORVCONN_READ_MAX=n         no read returns more than n bytes
//   ORVCONN_WRITE_MAX=n        no write takes more than n bytes
//   ORVCONN_SPLIT_AT=n         no read crosses received byte n (splits a signature there)
//   ORVCONN_STALL_AFTER=n      after n received bytes nothing more arrives for ...
//   ORVCONN_STALL_MS=ms        ... this long (reads time out meanwhile)
//   ORVCONN_DROP_AFTER=n       the connection is lost once n bytes have been received
//   ORVCONN_DROP_AFTER_WRITE=n the connection is lost once n bytes have been sent
//   ORVCONN_FAIL_CONNECTS=k    the first k UseConn calls of the process fail
#pragma once

#include "middleware_client/orvSocket.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace orv::conn {

struct FaultPlan {
    int64_t readMax = 0;
    int64_t writeMax = 0;
    int64_t splitAt = 0;
    int64_t stallAfter = 0;
    int64_t stallMs = 0;
    int64_t dropAfter = 0;
    int64_t dropAfterWrite = 0;
    int64_t failConnects = 0;

    static FaultPlan FromEnvironment();
};

class ConnTable {
public:
    static constexpr int32_t ConnectionLost = -2;
    static constexpr int32_t DefaultTimeoutMs = 30000;

    ConnTable() = default;
    ConnTable(const ConnTable&) = delete;
    ConnTable& operator=(const ConnTable&) = delete;
    ~ConnTable();

    int32_t Use(const char* address, uint8_t flag);
    void Release(int32_t handle);
    int32_t Write(int32_t handle, const void* buffer, int32_t count);
    int32_t Read(int32_t handle, void* buffer, int32_t count);
    void SetTimeout(int32_t handle, int32_t milliseconds);
    bool Reconnect(int32_t handle, int32_t milliseconds);
    size_t OpenCount();

private:
    struct Connection {
        std::mutex lock;
        uint32_t address = 0;
        uint16_t port = 0;
        net::Socket socket = net::InvalidSocket;
        int32_t timeoutMs = DefaultTimeoutMs;
        FaultPlan faults;
        int64_t received = 0;
        int64_t sent = 0;
        bool stalled = false;
        std::chrono::steady_clock::time_point stallUntil;

        void Drop();
    };

    std::shared_ptr<Connection> Find(int32_t handle);

    std::mutex lock_;
    std::map<int32_t, std::shared_ptr<Connection>> connections_;
    int32_t nextHandle_ = 1;
    int64_t connectsFailed_ = 0;
};

// "host[:port]" with the flag's default port; false when the text is no such address.
bool ParseConnAddress(const std::string& text, uint8_t flag, uint32_t& address, uint16_t& port);

} // namespace orv::conn
